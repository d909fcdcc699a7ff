#include "e2e/world.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vethdiag::e2e {

namespace {

// Quotes a word for sh.
std::string quoted(const std::string& word) {
  std::string out = "'";
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string readAll(int descriptor) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return out;  // end of file, or EIO once the terminal's last writer is gone
    }
  }
}

// The set-up runs with its output in a log; the binary then gets the
// original standard output and its own standard error file.
std::string worldScript(const std::string& setup, const RunOptions& options,
                        const std::string& logPath, const std::string& errorsPath) {
  std::string environment;
  for (const auto& variable : options.environment) environment += " " + quoted(variable);
  return "exec 3>&1 >" + logPath + " 2>&1\n" +
         "set -e\n"
         "mount --make-rprivate /\n"
         "if [ -d /run/netns ]; then mount -t tmpfs tmpfs /run/netns;"
         " else mount -t tmpfs tmpfs /run; mkdir /run/netns; fi\n" +
         setup + "\n" + options.lastStep + "\necho SETUP-DONE\n" + "exec 1>&3 3>&- 2>" +
         errorsPath + "\nexec " + options.commandPrefix + " /usr/bin/env -i" + environment + " " +
         VETHDIAG_BINARY + "\n";
}

std::vector<const char*> shellArguments(const std::string& script) {
  static const char* const prefix[] = {"unshare", "--net", "--mount", "/bin/sh", "-c"};
  std::vector<const char*> argv(std::begin(prefix), std::end(prefix));
  argv.push_back(script.c_str());
  argv.push_back(nullptr);
  return argv;
}

[[noreturn]] void execShell(const std::string& script) {
  auto argv = shellArguments(script);
  ::execvp("unshare", const_cast<char* const*>(argv.data()));
  ::_exit(127);
}

WorldRun failedRun(const char* why) {
  WorldRun run;
  run.setupFailed = true;
  run.setupLog = why;
  return run;
}

int waitStatus(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

WorldRun runThroughPipe(const std::string& script) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return failedRun("pipe failed");
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    execShell(script);
  }
  ::close(pipeEnds[1]);
  WorldRun run;
  run.output = readAll(pipeEnds[0]);
  ::close(pipeEnds[0]);
  run.exitStatus = waitStatus(child);
  return run;
}

WorldRun runOnTerminal(const std::string& script) {
  struct termios raw {};
  ::cfmakeraw(&raw);
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, &raw, nullptr);
  if (child < 0) return failedRun("forkpty failed");
  if (child == 0) execShell(script);
  WorldRun run;
  run.output = readAll(master);
  ::close(master);
  run.exitStatus = waitStatus(child);
  return run;
}

std::string temporaryDirectory() {
  char path[] = "/tmp/vethdiag-e2e-XXXXXX";
  return ::mkdtemp(path) ? std::string(path) : std::string("/tmp");
}

}  // namespace

bool runningInCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

std::string worldUnavailableReason() {
  if (::geteuid() != 0) return "end-to-end tests need root (unshare --net --mount, ip netns)";
  if (std::system("unshare --net --mount true >/dev/null 2>&1") != 0) {
    return "unshare --net --mount does not work here";
  }
  return "";
}

WorldRun runInWorld(const std::string& setupScript, const RunOptions& options) {
  const std::string directory = temporaryDirectory();
  const std::string logPath = directory + "/setup.log";
  const std::string errorsPath = directory + "/stderr";
  const std::string script = worldScript(setupScript, options, logPath, errorsPath);
  WorldRun run = options.onTerminal ? runOnTerminal(script) : runThroughPipe(script);
  run.setupLog = readFile(logPath);
  run.errors = readFile(errorsPath);
  run.setupFailed = run.setupLog.find("SETUP-DONE") == std::string::npos;
  ::unlink(logPath.c_str());
  ::unlink(errorsPath.c_str());
  ::rmdir(directory.c_str());
  return run;
}

}  // namespace vethdiag::e2e

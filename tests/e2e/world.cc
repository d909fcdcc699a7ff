// SPDX-License-Identifier: Apache-2.0
#include "e2e/world.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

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

// Slowly means a kilobyte at a time with a pause after each piece, so that
// the writer keeps finding the pipe full.
std::string readAll(int descriptor, bool slowly = false) {
  std::string out;
  char buffer[4096];
  const std::size_t piece = slowly ? 1024 : sizeof buffer;
  for (;;) {
    const ssize_t n = ::read(descriptor, buffer, piece);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      if (slowly) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return out;  // end of file, or EIO once the terminal's last writer is gone
    }
  }
}

// The files of one run, in a directory of its own.
struct WorldFiles {
  std::string directory;
  std::string log;     // the set-up's output
  std::string errors;  // the binary's standard error
  std::string probe;   // the probe's output
  std::string status;  // the binary's exit status, when it runs in a pipeline
  std::string script;  // the world's script, kept in a file: a large set-up
                       // would not fit in one argument
};

bool setsVariable(const std::vector<std::string>& environment, const std::string& name) {
  for (const auto& variable : environment) {
    if (variable.starts_with(name + "=")) return true;
  }
  return false;
}

// A sanitizer build reports its faults through these; they change how a
// fault is reported, never the report, so they pass through the otherwise
// explicit environment.
std::string environmentWords(const std::vector<std::string>& environment) {
  std::string words;
  for (const auto& variable : environment) words += " " + quoted(variable);
  for (const std::string name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char* value = std::getenv(name.c_str());
    if (value != nullptr && !setsVariable(environment, name)) {
      words += " " + quoted(name + "=" + value);
    }
  }
  return words;
}

std::string probeStep(const RunOptions& options, const WorldFiles& files) {
  if (options.probe.empty()) return "";
  return "{\n" + options.probe + "\n} >" + files.probe + "\n";
}

std::string binaryDirectory() {
  const std::string binary = VETHDIAG_BINARY;
  return binary.substr(0, binary.rfind('/'));
}

// The binary itself, or a shell that finds it first on its PATH.
std::string commandOf(const RunOptions& options) {
  const std::string environment = "/usr/bin/env -i" + environmentWords(options.environment);
  if (options.shellCommand.empty()) {
    return options.commandPrefix + " " + environment + " " + VETHDIAG_BINARY;
  }
  const std::string path = binaryDirectory() + ":/usr/sbin:/usr/bin:/sbin:/bin";
  return options.commandPrefix + " " + environment + " PATH=" + quoted(path) + " /bin/sh -c " +
         quoted(options.shellCommand);
}

// Without a pipeline the shell becomes the binary, so the shell's status is
// the binary's; in a pipeline the binary's status is kept in a file.
std::string binaryStep(const RunOptions& options, const WorldFiles& files) {
  const std::string command = commandOf(options);
  if (options.outputPipeline.empty()) return "exec " + command + "\n";
  return "set +e\n{ " + command + "; echo $? >" + files.status + "; } | {\n" +
         options.outputPipeline + "\n} 2>>" + files.log + "\n";
}

// The world's own /run, with an empty netns in it, from the recipe every
// world shares.
std::string namespaceDirectoryStep() {
  return ". " + quoted(VETHDIAG_NETNS_DIR_SCRIPT) + "\nprivate_netns_dir vethdiag-e2e\n";
}

// The set-up runs with its output in a log; the binary then gets the
// original standard output and its own standard error file.
std::string worldScript(const std::string& setup, const RunOptions& options,
                        const WorldFiles& files) {
  return "exec 3>&1 >" + files.log + " 2>&1\n" + "set -e\n" + namespaceDirectoryStep() + setup +
         "\n" + probeStep(options, files) + options.lastStep + "\necho SETUP-DONE\n" +
         "exec 1>&3 3>&- 2>" + files.errors + "\n" + binaryStep(options, files);
}

std::vector<const char*> shellArguments(const std::string& scriptPath) {
  static const char* const prefix[] = {"unshare", "--net", "--mount", "/bin/sh"};
  std::vector<const char*> argv(std::begin(prefix), std::end(prefix));
  argv.push_back(scriptPath.c_str());
  argv.push_back(nullptr);
  return argv;
}

[[noreturn]] void execShell(const std::string& scriptPath) {
  auto argv = shellArguments(scriptPath);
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

WorldRun runThroughPipe(const std::string& scriptPath, const RunOptions& options) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return failedRun("pipe failed");
  if (options.nonBlockingOutput) ::fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    execShell(scriptPath);
  }
  ::close(pipeEnds[1]);
  WorldRun run;
  run.output = readAll(pipeEnds[0], options.readSlowly);
  ::close(pipeEnds[0]);
  run.exitStatus = waitStatus(child);
  return run;
}

WorldRun runOnTerminal(const std::string& scriptPath) {
  struct termios raw {};
  ::cfmakeraw(&raw);
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, &raw, nullptr);
  if (child < 0) return failedRun("forkpty failed");
  if (child == 0) execShell(scriptPath);
  WorldRun run;
  run.output = readAll(master);
  ::close(master);
  run.exitStatus = waitStatus(child);
  return run;
}

// Empty when no directory could be made: the run then fails rather than
// leave its files among others'.
std::string temporaryDirectory() {
  char path[] = "/tmp/vethdiag-e2e-XXXXXX";
  return ::mkdtemp(path) ? std::string(path) : std::string();
}

bool runningInCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

}  // namespace

std::string worldUnavailableReason() {
  if (::geteuid() != 0) return "end-to-end tests need root (unshare --net --mount, ip netns)";
  if (std::system("unshare --net --mount true >/dev/null 2>&1") != 0) {
    return "unshare --net --mount does not work here";
  }
  return "";
}

void requireStrace() {
  if (std::system("command -v strace >/dev/null 2>&1") == 0) return;
  if (runningInCi()) FAIL() << "strace is not installed";
  GTEST_SKIP() << "strace is not installed";
}

int scaledSeconds(int seconds) {
  const char* scale = std::getenv("VETHDIAG_TIME_SCALE");
  const int factor = scale != nullptr ? std::atoi(scale) : 1;
  return seconds * (factor > 0 ? factor : 1);
}

void WorldTest::SetUp() {
  const std::string reason = worldUnavailableReason();
  if (reason.empty()) return;
  if (runningInCi()) FAIL() << reason;
  GTEST_SKIP() << reason;
}

namespace {

WorldFiles worldFiles() {
  const std::string directory = temporaryDirectory();
  if (directory.empty()) return {};
  return {directory,
          directory + "/setup.log",
          directory + "/stderr",
          directory + "/probe",
          directory + "/status",
          directory + "/world.sh"};
}

void removeWorldFiles(const WorldFiles& files) {
  for (const auto* path : {&files.log, &files.errors, &files.probe, &files.status, &files.script}) {
    ::unlink(path->c_str());
  }
  ::rmdir(files.directory.c_str());
}

// The binary's status as the pipeline step recorded it, or `shellStatus`.
int binaryStatus(const WorldFiles& files, int shellStatus) {
  std::ifstream in(files.status);
  int status = -1;
  return in >> status ? status : shellStatus;
}

}  // namespace

WorldRun runInWorld(const std::string& setupScript, const RunOptions& options) {
  const WorldFiles files = worldFiles();
  if (files.directory.empty()) return failedRun("no temporary directory for the world's files");
  std::ofstream(files.script, std::ios::binary) << worldScript(setupScript, options, files);
  WorldRun run =
      options.onTerminal ? runOnTerminal(files.script) : runThroughPipe(files.script, options);
  run.setupLog = readFile(files.log);
  run.errors = readFile(files.errors);
  run.probeOutput = readFile(files.probe);
  run.setupFailed = run.setupLog.find("SETUP-DONE") == std::string::npos;
  if (!options.outputPipeline.empty()) run.exitStatus = binaryStatus(files, run.exitStatus);
  removeWorldFiles(files);
  return run;
}

}  // namespace vethdiag::e2e

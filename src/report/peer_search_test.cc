#include "report/peer_search.h"

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <deque>

namespace vethdiag {
namespace {

// Standard output of the code under test, caught in a temporary file.
class CapturedOutput {
 public:
  CapturedOutput() : file_(std::tmpfile()), saved_(::dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    ::dup2(::fileno(file_), STDOUT_FILENO);
  }
  ~CapturedOutput() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    std::fclose(file_);
  }
  std::string text() const {
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = ::pread(::fileno(file_), buffer, sizeof buffer, out.size())) > 0;) {
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  std::FILE* file_;
  int saved_;
};

// Namespace moves that touch no namespace: every entry opens (on
// /dev/null), and each switch answers the next scripted result. The visited
// "namespace" is then the test's own, where no link has the local index.
struct ScriptedMoves {
  std::deque<int> enterResults;
  std::vector<std::string> opened;
  int enters = 0;

  NamespaceMoves moves() {
    return {[] {
              return std::optional<std::vector<std::string>>({"aaa", "bbb"});
            },
            [this](const std::string& path) {
              opened.push_back(path);
              return NamespaceOpening{NamespaceHandle(::open("/dev/null", O_RDONLY)), 0};
            },
            [this](const NamespaceHandle&) {
              ++enters;
              const int result = enterResults.empty() ? 0 : enterResults.front();
              if (!enterResults.empty()) enterResults.pop_front();
              return result;
            }};
  }
};

LinkInfo veth() {
  LinkInfo link;
  link.index = -7;  // no link of the test's namespace points at it
  link.kind = "veth";
  return link;
}

const char* const kVethNote = "   Veth interface\n";
const char* const kNotFound = "   Peer not found \xE2\x80\x94 may be deleted or hidden\n";

TEST(PeerSearchMoves, WhenTheStartingNamespaceCannotBeReenteredNoEntryIsOpened) {
  const NamespaceHandle origNS;
  ScriptedMoves scripted{{EPERM}, {}, 0};
  PeerSearchContext context{origNS, scripted.moves()};
  CapturedOutput output;
  EXPECT_EQ(searchVethPeer(veth(), context), 0);
  EXPECT_EQ(searchVethPeer(veth(), context), 0);
  EXPECT_EQ(output.text(), std::string(kVethNote) + kNotFound + kVethNote + kNotFound);
  EXPECT_THAT(scripted.opened, ::testing::IsEmpty());
  EXPECT_EQ(scripted.enters, 1);  // the probe, once per run
}

TEST(PeerSearchMoves, EveryEntryIsVisitedAndLeftAfterOneProbe) {
  const NamespaceHandle origNS;
  ScriptedMoves scripted;
  PeerSearchContext context{origNS, scripted.moves()};
  CapturedOutput output;
  EXPECT_EQ(searchVethPeer(veth(), context), 0);
  EXPECT_EQ(output.text(), std::string(kVethNote) + kNotFound);
  EXPECT_THAT(scripted.opened, ::testing::ElementsAre("/var/run/netns/aaa", "/var/run/netns/bbb"));
  EXPECT_EQ(scripted.enters, 1 + 2 * 2);
}

// Probe and entry succeed, the switch back does not: the search ends at
// once with the error and writes nothing more, not even the note.
TEST(PeerSearchMoves, AFailedSwitchBackEndsTheSearchWithItsError) {
  const NamespaceHandle origNS;
  ScriptedMoves scripted{{0, 0, EPERM}, {}, 0};
  PeerSearchContext context{origNS, scripted.moves()};
  CapturedOutput output;
  EXPECT_EQ(searchVethPeer(veth(), context), EPERM);
  EXPECT_EQ(output.text(), kVethNote);
  EXPECT_THAT(scripted.opened, ::testing::ElementsAre("/var/run/netns/aaa"));
}

}  // namespace
}  // namespace vethdiag

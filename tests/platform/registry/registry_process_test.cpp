// The registry shared with other processes.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "registry_fixture.h"

// Checks that several processes can use one registry file at once. The helper program runs either
// through RunHelper, which waits and can collect its output, or through StartHelper, which lets it
// run beside the test until Wait or a signal ends it. Children inherit TAVRELIX_REGISTRY from the
// environment set by the fixture, and so reach the same file. The tests then compare value counts
// and contents as this process sees them.
extern char** environ;

namespace {

// Runs the helper with args; its exit code, and its output in out.
int RunHelper(const std::string& args, std::string* out = nullptr) {
  FILE* pipe = popen((std::string(REGISTRY_HELPER) + " " + args).c_str(), "r");
  if (!pipe) return -1;
  char buffer[256];
  size_t n;
  // The pipe is read to its end even when out is null, so the helper can't stall on a full pipe
  // before pclose waits for it.
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    if (out) out->append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t StartHelper(std::vector<std::string> args) {
  // The program name goes in first, because inserting may move the strings and the pointers
  // collected below must stay valid until the spawn. args is taken by value since argv needs
  // writable text.
  args.insert(args.begin(), REGISTRY_HELPER);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawn(&pid, REGISTRY_HELPER, nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// A helper ended by a signal gives -1, which no exit code can equal.
int Wait(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(RegistryTest, ChangesAreSeenByAnotherProcessBothWays) {
  HKEY key = Create(u"Shared");
  ASSERT_EQ(Set(key, u"mine", REG_SZ, Text(u"from the test é")), ERROR_SUCCESS);
  std::string out;
  EXPECT_EQ(RunHelper("get Shared mine", &out), 0);
  EXPECT_EQ(out, "from the test é");

  // The helper's change reaches this process, whose tree was already read.
  ASSERT_EQ(RunHelper("set 'Shared\\Deeper' theirs 'from the helper'"), 0);
  HKEY deeper = Open(u"Shared\\Deeper");
  DWORD type = 0;
  std::vector<BYTE> data;
  ASSERT_EQ(Get(deeper, u"theirs", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, Text(u"from the helper"));
  EXPECT_EQ(Get(key, u"mine", type, data), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ConcurrentWritersFromSeveralProcessesLoseNothing) {
  constexpr int kPerWriter = 150;
  // Both helpers start before the key exists, so three processes may race to create it as well as
  // to add values.
  const pid_t first = StartHelper({"fill", "Busy", "a", std::to_string(kPerWriter)});
  const pid_t second = StartHelper({"fill", "Busy", "b", std::to_string(kPerWriter)});
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  // This process writes at the same time.
  HKEY key = Create(u"Busy");
  for (DWORD i = 0; i < kPerWriter; ++i) {
    const std::u16string name = u"c" + tav::ToUtf16(std::to_string(i));
    ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), sizeof i),
              ERROR_SUCCESS);
  }
  EXPECT_EQ(Wait(first), 0);
  EXPECT_EQ(Wait(second), 0);

  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  // The prefixes keep the names apart, so 3 * 150 = 450 values must remain. A writer that saved
  // over another's change from an outdated tree would lower the count.
  EXPECT_EQ(values, 3u * kPerWriter);
  for (const char* prefix : {"a", "b", "c"}) {
    const std::u16string name = tav::ToUtf16(prefix) + u"149";
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 149u);
  }
}

// Readers take no lock: while another process keeps rewriting the file, every read finds
// a whole registry, and the values it finds only grow.
TEST_F(RegistryTest, ReadersDuringAnotherProcessesWritesAlwaysFindAWholeFile) {
  // The key is made before the writer starts, so no read can fail just because the key is missing.
  HKEY key = Create(u"Growing");
  const pid_t writer = StartHelper({"fill", "Growing", "v", "200"});
  ASSERT_GT(writer, 0);
  DWORD last = 0;
  for (int read = 0; read < 2000; ++read) {
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_GE(values, last);
    last = values;
  }
  EXPECT_EQ(Wait(writer), 0);
}

// A writer killed at any moment leaves the old file or the new one, never a torn one.
TEST_F(RegistryTest, AWriterKilledMidWriteLeavesAWholeFile) {
  HKEY key = Create(u"Killed");
  DWORD last = 0;
  for (int round = 0; round < 25; ++round) {
    // The round is part of the prefix, so each round adds new names (r0_0, r1_0 and so on) and the
    // count can only stay or grow.
    const pid_t writer = StartHelper({"fill", "Killed", "r" + std::to_string(round) + "_", "100"});
    ASSERT_GT(writer, 0);
    // The delay runs from 2000 to 11000 microseconds in seven steps, so that the kill lands at
    // different points of the helper's work.
    usleep(static_cast<useconds_t>(2000 + 1500 * (round % 7)));
    kill(writer, SIGKILL);
    int status = 0;
    // Reaping the child makes sure it has ended before the file is checked. The status is ignored,
    // as the helper may have finished before the signal.
    waitpid(writer, &status, 0);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS)
        << "round " << round;
    EXPECT_GE(values, last);
    last = values;
    DWORD one = 1;
    ASSERT_EQ(RegSetValueExW(key, u"after", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one),
              ERROR_SUCCESS)
        << "the lock of a killed writer is free again";
  }
}


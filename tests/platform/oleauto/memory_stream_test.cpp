// The memory stream: Seek/Read/Write/SetSize/Stat/Clone/CopyTo.
#include <gtest/gtest.h>

#include <string>

#include "platform.h"

namespace {

// Exercises the memory stream created by CreateStreamOnHGlobal: its position, its size, its
// contents and the error codes for refused calls. The fixture gives each test a fresh, empty
// stream and checks on teardown that the test left no reference behind. The helpers wrap seeking,
// reading the whole content and asking for the size. ReadAll moves the position, so tests that
// care about it seek again afterwards.
class MemoryStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream_), S_OK); }
  // The count must reach 0 here, so a test that takes further references to the stream has to
  // release them itself.
  void TearDown() override {
    if (stream_ != nullptr) {
      EXPECT_EQ(stream_->Release(), 0u);
    }
  }

  // The position is written to where even when the seek fails, so callers expecting a refusal read
  // the position with a second seek.
  HRESULT SeekTo(IStream* s, LONGLONG move, DWORD origin, ULONGLONG* where = nullptr) {
    LARGE_INTEGER m;
    m.QuadPart = move;
    ULARGE_INTEGER pos{};
    HRESULT hr = s->Seek(m, origin, &pos);
    if (where != nullptr) *where = pos.QuadPart;
    return hr;
  }
  // Leaves the position after the last byte read. It reads at most 64 bytes, so longer content
  // would come back cut off.
  std::string ReadAll(IStream* s) {
    SeekTo(s, 0, STREAM_SEEK_SET);
    std::string out(64, '?');
    ULONG got = 0;
    EXPECT_EQ(s->Read(out.data(), static_cast<ULONG>(out.size()), &got), S_OK);
    out.resize(got);
    return out;
  }
  ULONGLONG Size(IStream* s) {
    STATSTG stat{};
    EXPECT_EQ(s->Stat(&stat, STATFLAG_NONAME), S_OK);
    return stat.cbSize.QuadPart;
  }

  IStream* stream_ = nullptr;
};

TEST_F(MemoryStreamTest, WriteSeekRead) {
  ULONG n = 0;
  ASSERT_EQ(stream_->Write("hello world", 11, &n), S_OK);
  EXPECT_EQ(n, 11u);
  ULONGLONG pos;
  // Writing left the position at 11, and 11 - 5 = 6, the start of "world".
  ASSERT_EQ(SeekTo(stream_, -5, STREAM_SEEK_CUR, &pos), S_OK);
  EXPECT_EQ(pos, 6u);
  char buf[8] = {};
  ASSERT_EQ(stream_->Read(buf, sizeof buf, &n), S_OK);
  EXPECT_EQ(n, 5u) << "short read at the end";
  EXPECT_EQ(std::string(buf, n), "world");
  // Reading at the end is a success with a count of 0, not an error.
  ASSERT_EQ(stream_->Read(buf, sizeof buf, &n), S_OK);
  EXPECT_EQ(n, 0u);

  ASSERT_EQ(SeekTo(stream_, -11, STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos, 0u);
  // The count pointer is optional and may be null. The single byte replaces the "h" without
  // cutting off what follows.
  ASSERT_EQ(stream_->Write("J", 1, nullptr), S_OK);
  EXPECT_EQ(ReadAll(stream_), "Jello world");

  // A negative position is refused and the position stays.
  SeekTo(stream_, 3, STREAM_SEEK_SET);
  // From position 3 a move of -4 gives -1. From the end, 11 - 12 also gives -1. The origin 7 in
  // the third call is none of the three seek origins.
  EXPECT_EQ(SeekTo(stream_, -4, STREAM_SEEK_CUR), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(SeekTo(stream_, -12, STREAM_SEEK_END), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(SeekTo(stream_, 0, 7), STG_E_INVALIDFUNCTION);
  ASSERT_EQ(SeekTo(stream_, 0, STREAM_SEEK_CUR, &pos), S_OK);
  EXPECT_EQ(pos, 3u);

  EXPECT_EQ(stream_->Read(nullptr, 1, &n), STG_E_INVALIDPOINTER);
  EXPECT_EQ(stream_->Write(nullptr, 1, &n), STG_E_INVALIDPOINTER);
}

TEST_F(MemoryStreamTest, WritingPastTheEndFillsTheGapWithZeros) {
  // Seeking past the end is allowed and does not itself grow the stream; the write at 3 does,
  // giving 3 zeros and the "x".
  SeekTo(stream_, 3, STREAM_SEEK_SET);
  ASSERT_EQ(stream_->Write("x", 1, nullptr), S_OK);
  // The length is given because the literal contains NULs and would otherwise be taken as empty.
  EXPECT_EQ(ReadAll(stream_), std::string("\0\0\0x", 4));
  SeekTo(stream_, 10, STREAM_SEEK_SET);
  ASSERT_EQ(stream_->Write("", 0, nullptr), S_OK);
  EXPECT_EQ(Size(stream_), 4u) << "writing nothing does not grow the stream";
}

TEST_F(MemoryStreamTest, SetSizeKeepsThePosition) {
  stream_->Write("abcdef", 6, nullptr);
  ULARGE_INTEGER size;
  size.QuadPart = 2;
  ASSERT_EQ(stream_->SetSize(size), S_OK);
  EXPECT_EQ(Size(stream_), 2u);
  ULONGLONG pos;
  // A move of 0 from the current position only reports it. It is still 6, now 4 bytes past the
  // end.
  SeekTo(stream_, 0, STREAM_SEEK_CUR, &pos);
  EXPECT_EQ(pos, 6u);
  // Growing from 2 back to 4 must show zeros, not the "cd" that was cut off before.
  size.QuadPart = 4;
  ASSERT_EQ(stream_->SetSize(size), S_OK);
  EXPECT_EQ(ReadAll(stream_), std::string("ab\0\0", 4));
  // A size that cannot be met is refused and leaves the old size of 4.
  size.QuadPart = ~0ull;
  EXPECT_EQ(stream_->SetSize(size), STG_E_MEDIUMFULL);
  EXPECT_EQ(Size(stream_), 4u);
}

TEST_F(MemoryStreamTest, StatAndTheUnsupportedCalls) {
  stream_->Write("abc", 3, nullptr);
  STATSTG stat{};
  ASSERT_EQ(stream_->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
  EXPECT_EQ(stat.cbSize.QuadPart, 3u);
  ASSERT_NE(stat.pwcsName, nullptr);
  // The name returned by a default Stat belongs to the caller, while STATFLAG_NONAME avoids the
  // allocation.
  CoTaskMemFree(stat.pwcsName);
  ASSERT_EQ(stream_->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.pwcsName, nullptr);
  EXPECT_EQ(stream_->Stat(nullptr, STATFLAG_NONAME), STG_E_INVALIDPOINTER);

  ULARGE_INTEGER zero{}, one{};
  one.QuadPart = 1;
  EXPECT_EQ(stream_->LockRegion(zero, one, LOCK_WRITE), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(stream_->UnlockRegion(zero, one, LOCK_WRITE), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(stream_->Commit(STGC_DEFAULT), S_OK);
  EXPECT_EQ(stream_->Revert(), S_OK);

  ISequentialStream* sequential = nullptr;
  ASSERT_EQ(stream_->QueryInterface(IID_PPV_ARGS(&sequential)), S_OK);
  sequential->Release();
  // A non-null start value, never dereferenced, shows that the failed query sets the pointer to
  // null.
  IDispatch* dispatch = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(stream_->QueryInterface(IID_PPV_ARGS(&dispatch)), E_NOINTERFACE);
  EXPECT_EQ(dispatch, nullptr);
}

TEST_F(MemoryStreamTest, CloneSharesDataWithItsOwnPosition) {
  stream_->Write("abcdef", 6, nullptr);
  SeekTo(stream_, 2, STREAM_SEEK_SET);
  IStream* clone = nullptr;
  ASSERT_EQ(stream_->Clone(&clone), S_OK);
  ULONGLONG pos;
  SeekTo(clone, 0, STREAM_SEEK_CUR, &pos);
  EXPECT_EQ(pos, 2u) << "starts at the original's position";

  // The clone stands at 2, so "XY" replaces "cd" and moves the clone to 4.
  clone->Write("XY", 2, nullptr);
  EXPECT_EQ(ReadAll(stream_), "abXYef") << "writes through the clone are seen by the original";
  SeekTo(clone, 0, STREAM_SEEK_CUR, &pos);
  EXPECT_EQ(pos, 4u) << "the original's seeks did not move the clone";

  // CopyTo into the clone (same data): copies from the original's position.
  SeekTo(stream_, 0, STREAM_SEEK_SET);
  // With the original at 0 and the clone at 6, copying 3 bytes appends "abX" and makes the content
  // 9 bytes long.
  SeekTo(clone, 0, STREAM_SEEK_END);
  ULARGE_INTEGER count, read{}, written{};
  count.QuadPart = 3;
  ASSERT_EQ(stream_->CopyTo(clone, count, &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 3u);
  EXPECT_EQ(written.QuadPart, 3u);
  EXPECT_EQ(ReadAll(clone), "abXYefabX");

  // The clone counts its own references, so its count reaches 0 while the original lives on.
  EXPECT_EQ(clone->Release(), 0u);
  EXPECT_EQ(ReadAll(stream_), "abXYefabX") << "the data outlives the clone";
}

TEST(MemoryStream, CreateRefusesAnExistingBlock) {
  // Starts as a non-null dummy to show that a refused create still nulls the output.
  IStream* s = reinterpret_cast<IStream*>(1);
  int block = 0;
  EXPECT_EQ(CreateStreamOnHGlobal(&block, TRUE, &s), E_INVALIDARG);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
}

}  // namespace

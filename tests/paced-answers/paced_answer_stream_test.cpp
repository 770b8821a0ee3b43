#include "platform/shell/paced_answer_stream.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <vector>

namespace tervalon::shell {
namespace {

constexpr gsize kPiece = 8 * 1024;

// Reads an answer as WebKit does: 8 KiB at a time, each read asked for when
// the last one came, on the main loop.
struct Reader {
  GInputStream* stream = nullptr;
  std::array<char, kPiece> piece{};
  std::size_t got = 0;
  int pieces = 0;  // since the counter was last cleared
  bool done = false;

  Reader(std::size_t bytes, const AnswerTurns& turns) : stream(paced_answer_stream(Bytes(bytes, 'b'), turns)) {
    read_next();
  }
  ~Reader() { g_object_unref(stream); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  void read_next() {
    g_input_stream_read_async(stream, piece.data(), piece.size(), G_PRIORITY_DEFAULT, nullptr, on_piece, this);
  }
  static void on_piece(GObject* source, GAsyncResult* result, gpointer data) {
    auto& reader = *static_cast<Reader*>(data);
    const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
    if (count <= 0) {
      reader.done = true;
      return;
    }
    reader.got += static_cast<std::size_t>(count);
    ++reader.pieces;
    reader.read_next();
  }
};

int pieces_of(const std::vector<std::unique_ptr<Reader>>& readers) {
  int pieces = 0;
  for (const auto& reader : readers) pieces += std::exchange(reader->pieces, 0);
  return pieces;
}

bool all_done(const std::vector<std::unique_ptr<Reader>>& readers) {
  return std::all_of(readers.begin(), readers.end(), [](const auto& reader) { return reader->done; });
}

TEST(PacedAnswers, AnswersShareTheLoopsSpareTurnsOnePieceEachAndYieldToItsOtherWork) {
  // Never starved here, however slowly a loaded machine runs the loop's other work.
  const AnswerTurns turns(std::chrono::hours(1));
  std::vector<std::unique_ptr<Reader>> readers;
  for (int i = 0; i < 4; ++i) readers.push_back(std::make_unique<Reader>(20 * kPiece + i, turns));

  int most_in_one_turn = 0;
  int turns_taken = 0;
  while (!all_done(readers) && turns_taken < 1000) {
    g_main_context_iteration(nullptr, TRUE);
    ++turns_taken;
    most_in_one_turn = std::max(most_in_one_turn, pieces_of(readers));
    // Halfway, other work of the loop comes: twenty turns of it.
    if (readers[0]->got == 10 * kPiece) {
      int busy = 20;
      g_idle_add_full(
          G_PRIORITY_DEFAULT, [](gpointer left) -> gboolean { return --*static_cast<int*>(left) > 0; }, &busy, nullptr);
      int pieces_meanwhile = 0;
      while (busy > 0) {
        g_main_context_iteration(nullptr, TRUE);
        pieces_meanwhile += pieces_of(readers);
      }
      // A piece already given its turn may still go; nothing more.
      EXPECT_LE(pieces_meanwhile, 1);
    }
  }
  for (std::size_t i = 0; i < readers.size(); ++i) {
    EXPECT_TRUE(readers[i]->done);
    EXPECT_EQ(readers[i]->got, 20 * kPiece + i);
  }
  EXPECT_EQ(most_in_one_turn, 1);
}

TEST(PacedAnswers, AnswersGoOnWhenTheLoopNeverHasATurnToSpare) {
  const AnswerTurns turns(std::chrono::milliseconds(20));
  std::vector<std::unique_ptr<Reader>> readers;
  for (int i = 0; i < 2; ++i) readers.push_back(std::make_unique<Reader>(40 * kPiece + i, turns));
  // Work of a higher priority than a spare turn, ready at every turn of the
  // loop, as a window redrawn without pause.
  const guint busy = g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr,
                                     nullptr);
  // Bounded, so that a fault fails here rather than hanging the suite.
  const gint64 give_up = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
  while (!all_done(readers) && g_get_monotonic_time() < give_up) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(busy);
  for (std::size_t i = 0; i < readers.size(); ++i) {
    EXPECT_TRUE(readers[i]->done);
    EXPECT_EQ(readers[i]->got, 40 * kPiece + i);
  }
}

TEST(PacedAnswers, AnAnswerWaitsWithoutWorkWhileWebKitsSocketTakesNothing) {
  // A sequenced-packet socket of this process stands for WebKit's to its web
  // process; filled until it takes no more, as when the page stops reading.
  std::array<int, 2> pair{};
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair.data()), 0);
  const std::array<char, kPiece> filler{};
  while (send(pair[0], filler.data(), filler.size(), 0) > 0) {
  }

  const AnswerTurns turns;
  std::vector<std::unique_ptr<Reader>> readers;
  readers.push_back(std::make_unique<Reader>(3 * kPiece, turns));
  // Nothing is ready: the loop would sleep, no piece goes.
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(g_main_context_iteration(nullptr, FALSE));
  EXPECT_EQ(readers[0]->got, 0U);

  // The web process takes its messages again: the answer goes on to its end.
  std::array<char, kPiece> sink{};
  while (recv(pair[1], sink.data(), sink.size(), MSG_DONTWAIT) > 0) {
  }
  for (int i = 0; i < 1000 && !readers[0]->done; ++i) g_main_context_iteration(nullptr, TRUE);
  EXPECT_TRUE(readers[0]->done);
  EXPECT_EQ(readers[0]->got, 3 * kPiece);
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
}  // namespace tervalon::shell

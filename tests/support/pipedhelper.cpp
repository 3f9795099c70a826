/*
 * On Linux, the constructor joins the helper to two close-on-exec pipes and keeps the write end of
 * one as the helper's input and the read end of the other as its output. Send writes one line at a
 * time with SIGPIPE blocked. ReadLine keeps whatever it reads in a buffer and hands it back one
 * line per call until a deadline. Kill stops the process and closes both ends; the destructor
 * calls it. On Windows every call fails or does nothing.
 */
#include "support/pipedhelper.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#endif

namespace vexil {

#ifdef _WIN32

TPipedHelper::TPipedHelper(const std::string&, const std::string&) {}
TPipedHelper::~TPipedHelper() = default;
bool TPipedHelper::Send(const std::string&) { return false; }
bool TPipedHelper::ReadLine(std::string&, int32_t) { return false; }
int TPipedHelper::Wait(int32_t) { return -1; }
void TPipedHelper::Kill() {}

#else

TPipedHelper::TPipedHelper(const std::string& program, const std::string& args) {
  int toChild[2], fromChild[2];
  // Close-on-exec keeps these ends from staying open across an exec.
  if (pipe2(toChild, O_CLOEXEC) != 0) return;
  if (pipe2(fromChild, O_CLOEXEC) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return;
  }
  process_ = std::make_unique<THelperProcess>(program, args, toChild[0], fromChild[1]);
  // Closing the helper's ends here lets a read see end of file once the helper closes its output;
  // while this process held fromChild[1], no read would ever return 0.
  close(toChild[0]);
  close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
  // A failed start closes both ends, so Send and ReadLine fail at once.
  if (!Started()) Kill();
}

TPipedHelper::~TPipedHelper() { Kill(); }

bool TPipedHelper::Send(const std::string& line) {
  if (in_ < 0) return false;
  const std::string text = line + "\n";
  // A helper that has ended must fail the write, not end the test program with SIGPIPE.
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  // Only this thread's mask changes, and the old one comes back before the return.
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  size_t sent = 0;
  bool ok = true;
  while (ok && sent < text.size()) {
    const ssize_t n = write(in_, text.data() + sent, text.size() - sent);
    // An interrupted write is retried with the same remainder.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (errno == EPIPE) {
        const timespec now{};
        // A write to a closed pipe leaves SIGPIPE pending while it is blocked; taking it with a
        // zero wait keeps it from being delivered when the mask is restored.
        sigtimedwait(&pipeSignal, nullptr, &now);
      }
      ok = false;
    } else {
      sent += size_t(n);
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return ok;
}

bool TPipedHelper::ReadLine(std::string& line, int32_t ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // A line already in the buffer comes back first, even after the output has closed or the
    // deadline has passed.
    if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
      line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return true;
    }
    if (out_ < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    // A deadline already past fails; ms 0 still polls once with no wait.
    if (left < 0) return false;
    pollfd readable{out_, POLLIN, 0};
    const int ready = poll(&readable, 1, int(left));
    if (ready < 0 && errno == EINTR) continue;
    // A time-out fails but leaves the output open for a later call.
    if (ready <= 0) return false;
    char chunk[4096];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // At end of file or on a read error the output is closed; a last part with no line end stays
    // in the buffer and is never returned.
    if (n <= 0) {
      close(out_);
      out_ = -1;
      return false;
    }
    buffer_.append(chunk, size_t(n));
  }
}

int TPipedHelper::Wait(int32_t ms) {
  // -1 when there is no process or it did not end within ms.
  return process_ && process_->Ended(ms) ? process_->Code() : -1;
}

void TPipedHelper::Kill() {
  if (process_) process_->Stop();
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
  // Both ends read -1 afterwards, so the destructor's Kill after an explicit one closes nothing
  // twice.
  in_ = out_ = -1;
}

#endif

}  // namespace vexil

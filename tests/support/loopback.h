// A connected TCP pair over 127.0.0.1, as a BBS has one: the door's end is handed to the door
// by its number, the other end plays the caller's telnet client. Waits here are real but
// bounded; they only wait for bytes already on their way.
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

class TLoopbackPair {
public:
  TLoopbackPair();
  // Closes the caller's end. The door's end belongs to the door once handed over (it closes
  // it); tests that never hand it over close it with CloseDoorEnd.
  ~TLoopbackPair();
  TLoopbackPair(const TLoopbackPair&) = delete;
  TLoopbackPair& operator=(const TLoopbackPair&) = delete;

  bool Ok() const { return ok_; }
  int32_t DoorHandle() const;

  // Sends bytes from the caller and waits until the door's end can read them.
  void Send(const std::string& bytes);
  // What the door sent, read until `tail` has arrived (or the door closed, or 5 s passed).
  std::string ReadUntil(const std::string& tail);
  // Everything the door sends until it closes its end (at most 5 s).
  std::string ReadToClose();
  // Whether what the door has sent and the reads above have not taken holds the text. Takes in
  // what has come without waiting; it stays for those reads.
  bool HasSent(const std::string& text);
  // Whether the door's end has been closed (reading gives end of stream at once).
  bool DoorClosed();
  // The caller hangs up; returns once the door's end can see it.
  void HangUp();
  // The caller's connection breaks off with a reset instead of an orderly close; returns once
  // the door's end can see it.
  void Reset();
  // Small socket buffers on the way from the door to the caller, so that a caller who stops
  // reading soon leaves the door no room to send.
  void SmallBuffers(int32_t bytes);
  // The caller's end, for tests that tune or read it themselves (-1 after a hang-up or reset).
  intptr_t PeerHandle() const { return peer_; }
  void CloseDoorEnd();

private:
  // Takes in one block the door sent within ms into pending_: 1 when one came, 0 when none came,
  // -1 when the door's end is closed.
  int TakeIn(int32_t ms);

  bool ok_ = false;
  intptr_t door_ = -1;
  intptr_t peer_ = -1;
  std::string pending_;  // read ahead of a tail
};

}  // namespace vexil

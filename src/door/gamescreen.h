// The game's screen and keyboard layer: every screen draws into one output buffer that goes to
// the caller in one piece, colours are sent only when they change, and keys come back as key
// codes without waiting (escape sequences from the caller decoded here, with a 150 ms ESC
// time-out).
#pragma once

#include <cstdint>
#include <string>

#include "platform/keydecode.h"
#include "platform/text.h"  // UpCaseAscii, the key fold of the screen layer's callers

namespace vexil {

// Key codes beyond the byte values: arrows and editing keys.
constexpr int32_t kcUp = 1001;
constexpr int32_t kcDown = 1002;
constexpr int32_t kcLeft = 1003;
constexpr int32_t kcRight = 1004;
constexpr int32_t kcHome = 1005;
constexpr int32_t kcEnd = 1006;
constexpr int32_t kcPgUp = 1007;
constexpr int32_t kcPgDn = 1008;
constexpr int32_t kcIns = 1009;
constexpr int32_t kcDel = 1010;

// Output not yet sent, code page 437.
extern std::string OutBuf;
// Attribute of the last colour sequence put into OutBuf; -1 when none is known.
extern int32_t CurAttr;
// Convert output to UTF-8 for a local console (option -U; Linux builds only act on it).
extern bool Utf8Local;

// The remote key decoder's state (platform/keydecode.h). It lives across calls and screens in
// RemoteKeys, whose fields are also known by the names below.
using TRemoteKeys = TKeyDecoder;
extern TRemoteKeys RemoteKeys;
extern int32_t& KeyState;
extern int64_t& EscTime;
extern std::string& CsiParams;
extern int32_t& PendingKey;
// An open sequence older than this is given up (a lone ESC is then the key ESC).
constexpr int32_t EscTimeoutMs = 150;

// Start-up, after the door's: every value above to its start value, and this layer joined to the
// door's output (DoorPendingOutput, DoorColourChanged).
void InitGameScreen();

// Sleeps ms milliseconds through the clock; nothing when ms <= 0.
void Pause(int32_t ms);
// Waits at most ms for input from the caller (or the local console) and returns early when some
// may be there: for loops that poll ReadKeyNB and would otherwise sleep blind between polls.
void WaitInput(int32_t ms);

std::string CharStr(char c, int32_t n);
std::string PadRight(const std::string& s, int32_t width);
std::string PadLeft(const std::string& s, int32_t width);
std::string CenterText(const std::string& s, int32_t width);
std::string Thousands(int64_t n);
std::string Ordinal(int32_t n);

void AppendOut(const std::string& s);
void SetAttr(uint8_t attr);
void GotoXY(int32_t x, int32_t y);
void WriteAt(int32_t x, int32_t y, uint8_t attr, const std::string& s);
void WriteCentered(int32_t y, uint8_t attr, const std::string& s);
void FillAt(int32_t x, int32_t y, int32_t n, uint8_t attr, char c);
void ClearScreen();
void ShowCursor(bool on);
// A single-line box; the inside is left as it is.
void DrawBox(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t frameAttr,
             const std::string& title, uint8_t titleAttr);
// A full-width line of left, centre and right texts; rows 24 and below keep off column 80.
void StatusLine(int32_t row, uint8_t attr, const std::string& left, const std::string& centre,
                const std::string& right);
void FlushOut();
std::string Cp437ToUtf8(const std::string& s);

// The key code of a local keyboard's extended scan code, 0 when it is none of ours.
int32_t LocalScanKey(int32_t scan);
// The key code of an escape sequence ending in `final`, 0 when it is none of ours.
int32_t CsiFinalKey(uint8_t final, const std::string& params);
// The remote decoder as a pure step: b the caller's next byte, or NoByte (platform/keydecode.h)
// when none waits, which only looks at the time-out; now the NowMs of the look. Gives a key code
// or 0. A held-back key goes to PendingKey, for the caller to give before the next step.
int32_t RemoteKeyStep(TRemoteKeys& k, int32_t b, int64_t now);
// One step of the remote decoder: the next key code from the caller's bytes, or 0.
int32_t PollRemoteKey();
// The next key code, or 0 when none waits. Never waits; runs the door's once-a-second checks.
int32_t ReadKeyNB();
// Sends the output, then waits for a key (the door's checks keep running meanwhile).
int32_t WaitKey();
// As WaitKey, for at most ms; 0 when no key came.
int32_t WaitKeyMs(int32_t ms);
// Sends what is drawn, then discards the keys that have come, at most 501, and the key of an
// escape sequence they began (waiting for its rest or its 150 ms time-out).
void DrainKeys();

}  // namespace vexil

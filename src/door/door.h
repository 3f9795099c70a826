// The door kit's state: the caller's facts, the last key, the session's clocks and switches, and
// the hooks through which the program changes the door's policy. All of it is module-level and
// lives for the whole run; InitDoor() gives every value its start value.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexil {

enum TDoorEmulationType : uint8_t { etANSI = 0, etASCII = 1 };

// The caller's facts, from the drop file or the command line.
struct TDoorDropInfo {
  int32_t Access = 0;           // security level
  std::string Alias;            // the caller's handle
  std::string DisplayAlias;     // Alias, else RealName: the name the program uses
  int32_t Baud = 0;
  bool CleanMode = false;       // INFO.* flag
  int32_t ComNum = 0;           // comm or socket handle
  uint8_t ComType = 0;          // 0 local, 1 serial, 2 telnet socket, 3 the INFO.* word "WC5"
  TDoorEmulationType Emulation = etANSI;
  bool Fairy = false;           // INFO.* flag
  int32_t MaxSeconds = 3600;    // time allowed for the session
  int32_t Node = 0;
  std::string RealName;         // the caller's full name
  std::string DisplayRealName;  // RealName, else Alias
  int32_t RecPos = 0;           // user record number, counted from 0
};

enum TDoorLastKeyType : uint8_t { lkNone = 0, lkSysOp = 1, lkUser = 2 };

struct TDoorLastKey {
  uint8_t Ch = 0;        // the last key
  bool Extended = false; // it came as an extended key (its scan-code letter)
  TDoorLastKeyType Location = lkNone;
  double KeyTime = 0;    // date-time of the last key: the idle clock
};

// Date-times are days since 1899-12-30, local time.
struct TDoorSession {
  bool DoIdleCheck = true;     // the idle limit is enforced
  bool TimersOn = false;       // the once-a-second checks run (every visit a BBS started)
  double LastTick = 0;         // time of the last once-a-second check
  int32_t MaxIdle = 300;       // idle limit in seconds
  bool PipeCodes = true;       // DoorWrite translates pipe colour codes
  bool BacktickCodes = false;  // DoorWrite acts on backtick codes
  double TimeOn = 0;           // start of the session
};

struct TDoorMOREPrompts {
  std::string AsciiPrompt;
  std::string AnsiPrompt;
  int32_t PromptLength = 0;
};

// Hook types. An empty hook is skipped wherever it would be called.
using TDoorCLPProc = std::function<void(char letter, const std::string& value)>;
using TDoorProc = std::function<void()>;
using TDoorSysopKeyFunc = std::function<bool(uint8_t scanCode)>;  // true: the key is used up
using TDoorWarningProc = std::function<void(uint8_t minutesLeft)>;

extern TDoorDropInfo DropInfo;
extern TDoorLastKey LastKey;
extern int32_t LightBarIndex;
extern std::vector<std::string> LightBarItems;
extern TDoorMOREPrompts MOREPrompts;
extern std::string ProgName;  // the program's name for the local status bar
extern TDoorSession Session;

extern TDoorCLPProc OnCLP;                // each option letter DoorStartup does not know
extern TDoorProc OnCarrierLost;
extern TDoorProc OnLocalLogin;
extern TDoorProc OnStatusBar;             // Windows builds only
extern TDoorSysopKeyFunc OnSysopKey;      // Windows builds only
extern TDoorProc OnIdleTimeout;
extern TDoorWarningProc OnIdleWarning;
extern TDoorProc OnTimeExpired;
extern TDoorWarningProc OnTimeWarning;
extern TDoorProc OnUsage;

extern bool RawDisplay;          // set only while a file is shown raw
extern TDoorProc OldExitProc;    // the end-of-program procedure registered before the door's
extern bool LocalMode;           // the session is local (console and standard output)

// The game's screen layer keeps output of its own (OutBuf) and the colour it sent last (CurAttr).
// So that everything reaches the caller in the order it was written, and that colour stays true,
// DoorWrite first has the layer send what it holds, and every colour the door sends makes the
// layer forget its own. The layer's start-up fills both in; empty before.
extern TDoorProc DoorPendingOutput;
extern TDoorProc DoorColourChanged;

// Sets every start value above, the hooks included.
void InitDoor();

bool DoorIsLocal();

// Start-up: reads the command line, chooses a local session (a local login) or the caller's
// socket (from -N/-S or a drop file), opens the socket and starts the once-a-second checks. May
// end the program instead (usage screen, missing drop file, bad comm number, no carrier).
void DoorStartup();
// The end-of-program procedure of a remote session: colours reset, the caller's cursor to the
// bottom left corner, the socket closed.
void DoorExitProc();

// The default hooks.
void DefaultCarrierLost();
void DefaultLocalLogin();
void DefaultStatusBar();
void DefaultIdleTimeout();
void DefaultTimeExpired();
void DefaultUsage();

// Output to the caller (and in the Windows builds the local console as well). DoorWrite
// translates pipe codes while PipeCodes is on, and backtick codes while BacktickCodes is on.
void DoorWrite(const std::string& text);
void DoorCrLf();
void DoorWriteLn(const std::string& text);
void DoorClrScr();
void DoorTextAttr(uint8_t attr);
void DoorTextBackground(uint8_t colour);
void DoorTextColor(uint8_t colour);
void DoorTextColorBlink(uint8_t colour, bool blink);
void DoorCursorUp(uint8_t n);
void DoorCursorDown(uint8_t n);
void DoorCursorRight(uint8_t n);
void DoorCursorLeft(uint8_t n);
void DoorCursorSave();
void DoorCursorRestore();
void DoorGotoX(uint8_t x);
void DoorGotoY(uint8_t y);
void DoorGotoXY(uint8_t x, uint8_t y);
void DoorWriteCentered(const std::string& text);
// Sends a text file line by line; on a read error says so and waits for a key.
void DoorDisplayFileText(const std::string& path);
// The same with colour codes left alone.
void DoorDisplayFile(const std::string& path);

// A key waits. Runs the once-a-second checks first, so every poll keeps them going.
bool DoorKeyPressed();
// Waits for one key and sets LastKey. A caller's arrow key comes as its scan-code letter
// (H up, P down, K left, M right) with Extended set.
char DoorReadKey();
// The decoding of DoorReadKey's caller keys as a pure step. b is the caller's next byte, looked
// at but not yet taken, or NoByte (platform/keydecode.h) when none waits, which only looks at
// the time-out; now is the escape wait's own clock in milliseconds. ESC waits DoorEscWaitMs for
// "[", and "[" as long for the arrow's letter: a lone ESC is the ESC key, a sequence cut short
// or not an arrow is no key.
constexpr int64_t DoorEscWaitMs = 500;
struct TDoorKeyDecoder {
  int32_t State = 0;  // 0 text, 1 after ESC, 2 after ESC [
  int64_t EscTime = 0;  // when the ESC or the "[" came
};
struct TDoorKeyStep {
  bool Done = false;  // a key came: Key, with Extended for an arrow's scan-code letter
  uint8_t Key = 0;
  bool Extended = false;
  bool Taken = true;  // false: b belongs to the next key, and stays to be read again
};
TDoorKeyStep DoorKeyStep(TDoorKeyDecoder& d, int32_t b, int64_t now);
// One line edited by the caller in a field of `width` columns; ESC gives back the default.
// mask 0 shows what is typed, else that character for each.
std::string DoorInput(const std::string& defaultText, const std::string& allowed, char mask,
                      uint8_t width, uint8_t maxLength, uint8_t attr);
// Waits at most ms for a key from the caller (or the local keyboard), never past the moment the
// next once-a-second check is due; returns early when one may be waiting. For loops that poll
// for keys, so that they neither spin nor sleep blind.
void DoorWaitInput(int32_t ms);

// The once-a-second checks: carrier, idle limit, time left and their warnings.
void DoorCheckTimers();
int32_t DoorSecondsIdle();
// Negative once the time allowed is used up.
int32_t DoorSecondsLeft();
bool DoorCarrierOK();
bool DoorOpenComm();
void DoorCloseComm(bool shutDown);
// A light-bar menu over LightBarItems below the saved cursor position; true on Enter, false
// on Q.
bool DoorLightBar(int32_t rows);
void DoorShutdown();

}  // namespace vexil

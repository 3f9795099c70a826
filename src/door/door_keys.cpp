// The door kit's keys: the key-pressed test, the key reader with its decoding of the caller's
// arrow keys, the waits between polls, the line editor and the light-bar menu.
#include "door/door.h"

#include <algorithm>
#include <string>

#include "door/ansi.h"
#include "door/attrmirror.h"
#include "door/door_internal.h"
#include "door/sock.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keydecode.h"
#include "platform/scope.h"
#include "platform/socket.h"

namespace vexil {

namespace {

constexpr uint8_t ESC = 27;

// Waits at most ms for the caller's socket, and in the Windows builds with `console` also for
// the local keyboard.
void WaitCallerInput(int32_t ms, bool console) {
  if (ms <= 0 || !SockInBuf.empty()) return;
  const TSocket s = SocketAdopt(DropInfo.ComNum);
  // Once the link is gone a closed socket reads as always ready: only time is left to wait for.
  if (!SockCarrier() || s == NoSocket) {
    SleepMs(ms);
    return;
  }
#ifdef _WIN32
  // One wait cannot cover a socket and the console here, so the socket wait comes in slices
  // with a look at the sysop's keyboard between them.
  if (!console) {
    if (SocketWait(s, seRead, ms) < 0) SleepMs(ms);
    return;
  }
  bool failed = false;
  WaitForInput(ms, [&](int32_t t) {
    for (;;) {
      const int32_t slice = std::min(t, 50);
      const int32_t ready = SocketSelect(s, seRead, slice);
      if (ready > 0 || ConsoleKeyPressed()) return true;
      if (ready < 0) {
        failed = true;
        return true;
      }
      t -= slice;
      if (t <= 0) return false;
    }
  });
  if (failed) SleepMs(ms);
#else
  (void)console;
  if (SocketWait(s, seRead, ms) < 0) SleepMs(ms);
#endif
}

}  // namespace

TDoorKeyStep DoorKeyStep(TDoorKeyDecoder& d, int32_t b, int64_t now) {
  TDoorKeyStep step;
  if (b == NoByte) {
    // A lone ESC is the ESC key; when nothing came after "[", there is no key.
    step.Done = EscTimeOut(d.State, now - d.EscTime >= DoorEscWaitMs) == ESC;
    step.Key = ESC;
    return step;
  }
  switch (d.State) {
    case 0:
      if (b == ESC) {
        d.State = 1;
        d.EscTime = now;
        return step;
      }
      step.Done = true;
      step.Key = uint8_t(b);
      return step;
    case 1:
      if (b == '[') {
        d.State = 2;
        d.EscTime = now;
        return step;
      }
      d.State = 0;
      step.Done = true;
      step.Key = ESC;
      step.Taken = false;
      return step;
    default: {
      d.State = 0;
      const char* const arrows = "AHBPCMDK";  // final byte, then its scan-code letter
      for (int32_t i = 0; i < 8; i += 2) {
        if (b == arrows[i]) {
          step.Done = true;
          step.Key = uint8_t(arrows[i + 1]);
          step.Extended = true;
        }
      }
      return step;
    }
  }
}

bool DoorKeyPressed() {
  DoorCheckTimers();
  if (LocalMode) return ConsoleKeyPressed();
  const bool fromCaller = SockCharReady();
  // A key is acted on only while its caller is still there: of a burst of keys sent before a
  // hang-up, none is left to keep the node busy.
  if (fromCaller && !SockLineUp()) doorkit::CallHook(OnCarrierLost);
#ifdef _WIN32
  return fromCaller || ConsoleKeyPressed();
#else
  return fromCaller;
#endif
}

void DoorWaitInput(int32_t ms) {
  if (Session.TimersOn) ms = std::min(ms, doorkit::MsToNextCheck());
  if (ms <= 0) return;
  if (LocalMode) ConsoleWaitKey(ms);
  else WaitCallerInput(ms, true);
}

char DoorReadKey() {
  LastKey.Location = lkNone;
  uint8_t key = 0;
  while (LastKey.Location == lkNone) {
    // Waiting keeps the once-a-second checks going, and a local session's look at its line.
    while (!DoorKeyPressed()) DoorWaitInput(1000);
    if (LocalMode) {
      key = uint8_t(ConsoleReadKey());
      LastKey.Extended = key == 0;
      if (key == 0) key = uint8_t(ConsoleReadKey());
      LastKey.Location = lkUser;
      break;
    }
    if (SockCharReady()) {
      // The escape wait keeps its own time, 50 ms for each look that found nothing, as the
      // link's polls always did: a local clock that is set back cannot stretch it.
      TDoorKeyDecoder keys;
      int64_t waited = 0;
      for (;;) {
        const bool ready = SockCharReady();
        const TDoorKeyStep step = DoorKeyStep(keys, ready ? SockPeekChar() : NoByte, waited);
        if (ready && step.Taken) SockReadChar();
        if (step.Done) {
          key = step.Key;
          LastKey.Extended = step.Extended;
          LastKey.Location = lkUser;
          break;
        }
        if (keys.State == 0) break;  // a sequence that is none of ours is gone
        if (!ready) {
          WaitCallerInput(50, false);
          waited += 50;
        }
      }
    }
#ifdef _WIN32
    if (LastKey.Location == lkNone && ConsoleKeyPressed()) {
      const uint8_t c = uint8_t(ConsoleReadKey());
      if (c != 0) {
        key = c;
        LastKey.Extended = false;
        LastKey.Location = lkSysOp;
      } else {
        const uint8_t scan = uint8_t(ConsoleReadKey());
        TDoorSysopKeyFunc hook = OnSysopKey;
        if (!(hook && hook(scan))) {
          key = scan;
          LastKey.Extended = true;
          LastKey.Location = lkSysOp;
        }
      }
    }
#endif
  }
  LastKey.Ch = key;
  LastKey.KeyTime = NowDateTime();
  return char(key);
}

std::string DoorInput(const std::string& defaultText, const std::string& allowed, char mask,
                      uint8_t width, uint8_t maxLength, uint8_t attr) {
  const std::string original = defaultText.substr(0, maxLength);
  const size_t w = width;
  std::string s = original;
  const uint8_t savedAttr = GetAttrMirror();
  DoorTextAttr(attr);
  TScopeExit restoreAttr([savedAttr] { DoorTextAttr(savedAttr); });
  size_t p = 0;  // the cursor's offset within the field
  auto shown = [&](const std::string& text) {
    return mask != 0 ? std::string(text.size(), mask) : text;
  };
  auto redraw = [&] {
    if (p > 0) DoorWrite(AnsiCursorLeft(uint8_t(p)));
    if (s.size() >= w) {
      DoorWrite(shown(s.substr(s.size() - w)));
      p = w;
    } else {
      DoorWrite(shown(s) + std::string(w - s.size(), ' ') + AnsiCursorLeft(uint8_t(w - s.size())));
      p = s.size();
    }
  };
  redraw();
  uint8_t key;
  do {
    key = uint8_t(DoorReadKey());
    if (key == 8 && !s.empty()) {
      s.pop_back();
      if (s.size() >= w) {
        redraw();
      } else {
        DoorWrite("\b \b");
        --p;
      }
    } else if (key == 25 && !s.empty()) {
      s.clear();
      redraw();
    } else if (key != 0 && allowed.find(char(key)) != std::string::npos &&
               s.size() < maxLength) {
      s += char(key);
      if (s.size() > w) {
        redraw();
      } else {
        DoorWrite(std::string(1, mask != 0 ? mask : char(key)));
        ++p;
      }
    }
  } while (key != 27 && key != 13);
  restoreAttr.Now();
  DoorCrLf();
  return key == 27 ? original : s;
}


bool DoorLightBar(int32_t rows) {
  const int32_t count = std::min(rows, int32_t(LightBarItems.size()));
  if (count <= 0) return false;
  LightBarIndex = std::clamp(LightBarIndex, 0, count - 1);
  const uint8_t savedAttr = GetAttrMirror();
  const TScopeExit restoreAttr([savedAttr] { DoorTextAttr(savedAttr); });
  auto draw = [&](int32_t i) {
    DoorCursorRestore();
    if (i > 0) DoorCursorDown(uint8_t(i));
    DoorTextAttr(i == LightBarIndex ? 0x1F : 0x07);
    DoorWrite(LightBarItems[size_t(i)]);
  };
  for (int32_t i = 0; i < count; ++i) draw(i);
  for (;;) {
    const char key = DoorReadKey();
    const int32_t old = LightBarIndex;
    if (std::string("84HK").find(key) != std::string::npos && key != 0)
      LightBarIndex = std::max(0, LightBarIndex - 1);
    else if (std::string("26PM").find(key) != std::string::npos && key != 0)
      LightBarIndex = std::min(count - 1, LightBarIndex + 1);
    else if (key == 13 || key == 'Q' || key == 'q')
      return key == 13;
    if (old != LightBarIndex) {
      draw(old);
      draw(LightBarIndex);
    }
  }
}


}  // namespace vexil

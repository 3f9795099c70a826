#include "league/exchange.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <vector>

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/leaguerules.h"
#include "engine/scores.h"
#include "league/leaguefiles.h"
#include "league/lineconn.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace vexil {

namespace {

int32_t connectMs = 3000;
int32_t ioMs = 4000;
int32_t totalMs = 12000;

constexpr size_t PutBatch = 25;
constexpr int32_t MaxFetches = 40;
constexpr int64_t RetryAfterSeconds = 300;
constexpr int64_t RefreshSeconds = 120;
constexpr size_t MaxShownMessage = 80;
constexpr size_t MaxStatusWidth = 78;

// Inside an exchange the data lock is waited for this long at most: the caller's screen waits.
constexpr int32_t ExchangeLockWaitMs = 1000;

const std::string SaysPrefix = "the server says: ";
// Failures of this BBS's own files: the status line names them, not the server.
const std::string CannotWritePrefix = "cannot write ";
const std::string LockRefused = "cannot take the data lock vexil.lck";
const std::string NeedsUpdating = SaysPrefix + "that league server needs updating for Vexillo";
// A blank, the middle dot of code page 437 and a blank.
const std::string Separator = " \xFA ";

// The release without its "v" and platform: "2026.10.31.2".
std::string ReleaseNumber() {
  const std::string version = VersionText();
  return version.substr(1, version.find(' ') - 1);
}

std::string GreetingLine() {
  return "ZBLK2\tHELLO\t" + CleanText(BBSName, MaxNameLength) + "\t" +
         (LeagueKey.empty() ? std::string("-") : LeagueKey) + "\t" + ReleaseNumber() + "\tVEXL";
}

bool IsAcceptForm(const std::string& reply) {
  return TabField(reply, 1) == "OK" && TabInt(reply, 2, 0) >= 1 && TabInt(reply, 4, 0) != 0 &&
         TabField(reply, 6) == "GAME" && TabField(reply, 7) == "VEXL";
}

uint8_t Low8(int64_t v) { return uint8_t(uint64_t(v)); }
uint16_t Low16(int64_t v) { return uint16_t(uint64_t(v)); }
uint32_t Low32(int64_t v) { return uint32_t(uint64_t(v)); }

// The league clock as "Mar 7 3:05 pm".
std::string StatusTime(int64_t seconds) {
  int64_t day = seconds / 86400;
  int64_t inDay = seconds % 86400;
  if (inDay < 0) {
    inDay += 86400;
    --day;
  }
  int32_t y, m, d;
  DayNumberToCivil(int32_t(day), y, m, d);
  const int64_t hour = inDay / 3600;
  const int64_t minute = inDay / 60 % 60;
  const int64_t hour12 = hour % 12 == 0 ? 12 : hour % 12;
  return std::string(MonthAbbrevs[m]) + " " + std::to_string(d) + " " + std::to_string(hour12) +
         ":" + (minute < 10 ? "0" : "") + std::to_string(minute) + (hour < 12 ? " am" : " pm");
}

bool IsLocalFault(const std::string& message) {
  return message.starts_with(CannotWritePrefix) || message == LockRefused;
}

enum TFetchEnd { feDone, feFailed, feTableUnwritten, feRecordsUnwritten };

// BBS numbers a B line may name: the table is indexed by a 16-bit number, 0 is nobody.
constexpr int64_t MaxBbsNumber = 65535;

// One exchange from the moment the connection stands. It owns the connection and vexil.lgr;
// on every way out, an early return or an error alike, both are closed and the league files
// count as changed, so that the next load reads them. Loading is the screens': the one that ran
// the exchange loads the scores again to show what it brought.
class TExchange {
public:
  TExchange(std::unique_ptr<TLineConn> conn, std::string host)
      : conn_(std::move(conn)), host_(std::move(host)) {}
  ~TExchange() {
    records_.Close();
    conn_.reset();
    LeagueCacheSig.clear();
  }
  TExchange(const TExchange&) = delete;
  TExchange& operator=(const TExchange&) = delete;

  bool Run() {
    std::string reply;
    if (!conn_->SendLine(GreetingLine()) || !conn_->ReadLine(reply))
      return Fail("no answer from " + host_);
    if (TabField(reply, 1) == "ERR")
      return Fail(TabField(reply, 2) == "proto" ? NeedsUpdating
                                                : SaysPrefix + CleanText(TabField(reply, 3), 70));
    if (!IsAcceptForm(reply)) return Fail(host_ + " is not a Vexillo league server");
    if (TabInt(reply, 12, 0) == 0) return Fail(NeedsUpdating);
    ApplyLeague(Low32(TabInt(reply, 4, 0)), CleanText(TabField(reply, 5), 40),
                std::string(TrimControls(TabField(reply, 3))), Low16(TabInt(reply, 2, 0)),
                Low32(TabInt(reply, 12, 0)), SaturateInt32(TabInt(reply, 13, 60)),
                TabInt(reply, 14, 1) != 0, SaturateInt32(TabInt(reply, 8, 30)),
                SaturateInt32(TabInt(reply, 9, 22)), SaturateInt32(TabInt(reply, 10, 0)));
    if (LockRefusals() != refusals_) return Fail(LockRefused);
    if (!LeagueJoined()) return Fail("could not join the league");
    if (League != LeagueID) {
      ResetLeagueFiles();
      League = LeagueID;
      if (!SaveLeagueState() && LockRefusals() != refusals_) return Fail(LockRefused);
    }
    if (!Upload()) return Fail("lost the connection to " + host_);
    if (!OpenLeagueRecords(records_)) return Fail("cannot write vexil.lgr");
    const TFetchEnd end = FetchAll();
    conn_->SendLine("BYE");
    if (end == feFailed) return Fail("lost the connection to " + host_);
    if (end == feTableUnwritten) return Fail("cannot write vexil.lgb");
    if (end == feRecordsUnwritten) return Fail("cannot write vexil.lgr");
    LastOK = LastTry = NowSeconds();
    LastError.clear();
    SaveLeagueState();
    return true;
  }

  // An error thrown on the way (memory running out under a flood of lines) ends the exchange
  // as a lost connection rather than leaving it unrecorded.
  bool RunRecorded() {
    try {
      return Run();
    } catch (const std::exception&) {
      return Fail("lost the connection to " + host_);
    }
  }

private:
  static bool Fail(const std::string& message) {
    RecordLeagueFailure(message);
    return false;
  }

  // Sends every due score in batches, reading the replies of a batch after sending it whole.
  // Scores of a batch left without a reply stay unsent and go again next time.
  bool Upload() {
    LoadScores();
    std::vector<int32_t> due;
    for (int32_t i = 0; i < LocalCount; ++i)
      if (NeedsUpload(i)) due.push_back(i);
    for (size_t first = 0; first < due.size(); first += PutBatch) {
      const size_t count = std::min(PutBatch, due.size() - first);
      std::string batch;
      for (size_t k = 0; k < count; ++k)
        batch += FormatPutLine(LocalRecs[size_t(due[first + k])]) + "\r\n";
      if (!conn_->SendAll(batch)) return false;
      for (size_t k = 0; k < count; ++k) {
        std::string reply;
        if (!conn_->ReadLine(reply)) return false;
        SetUploadState(due[first + k], TabField(reply, 1) == "OK" ? 1 : 2);
      }
    }
    return true;
  }

  TFetchEnd FetchAll() {
    for (int32_t fetches = 1;; ++fetches) {
      bool more = false;
      const TFetchEnd end = FetchOnce(more);
      if (end != feDone || !more || conn_->Expired() || fetches >= MaxFetches) return end;
    }
  }

  TFetchEnd FetchOnce(bool& more) {
    more = false;
    // One line per BBS number, the last one sent for it: the table the reader would build from
    // every line, without a server being able to make it any longer than the BBSes it names.
    std::map<int64_t, std::string> table;
    bool tableSeen = false;
    if (!conn_->SendLine("GET\t" + std::to_string(Cursor))) return feFailed;
    for (;;) {
      std::string line;
      if (!conn_->ReadLine(line)) return feFailed;
      const std::string kind = TabField(line, 1);
      if (kind == "R") {
        // A record that did not reach its slot must not be passed by the cursor.
        if (!StoreRecord(line)) return feRecordsUnwritten;
      } else if (kind == "B") {
        tableSeen = true;
        const int64_t number = TabInt(line, 2, 0);
        if (number >= 1 && number <= MaxBbsNumber)
          table[number] = std::to_string(TabInt(line, 3, 0)) + "\t" +
                          CleanText(TabField(line, 4), MaxNameLength);
      } else if (kind == "RESET") {
        records_.Close();
        ResetLeagueFiles();
        if (!OpenLeagueRecords(records_)) return feFailed;
      } else if (kind == "END") {
        Cursor = TabInt(line, 2, Cursor);
        more = TabInt(line, 3, 0) != 0;
        break;
      } else {
        return feFailed;
      }
    }
    if (!tableSeen) return feDone;
    // The last fetch that brings BBS lines decides the whole table.
    std::string text;
    for (const auto& [number, rest] : table)
      text += std::to_string(number) + "\t" + rest + LineBreak();
    if (!ReplaceFile(HomeDir + LeagueBbsFileName, text)) return feTableUnwritten;
    return feDone;
  }

  // An R line into its slot of vexil.lgr; a slot out of range, a date that is no board date, an
  // empty name or BBS 0 leave the file alone. False only when the slot could not be written.
  bool StoreRecord(const std::string& line) {
    const int64_t index = TabInt(line, 2, -1);
    if (index < 0 || index >= MaxLeagueSlots) return true;
    TLgRec rec{};
    rec.SetLgBBS(Low16(TabInt(line, 3, 0)));
    TPlayRec& play = rec.LgPlay;
    play.Mark = PlayRecMark;
    play.SetBoardDate(SaturateInt32(TabInt(line, 4, 0)));
    play.SetPlayedDate(SaturateInt32(TabInt(line, 5, 0)));
    play.Outcome = Low8(TabInt(line, 6, 3));
    play.SetScore(SaturateInt32(TabInt(line, 7, 0)));
    play.SetSeconds(Low16(TabInt(line, 8, 0)));
    play.Flags = Low8(TabInt(line, 9, 0));
    const std::string counts = TabField(line, 10);
    play.SetColumnsDropped(Low16(CommaField(counts, 0)));
    play.SetGemsCleared(Low16(CommaField(counts, 1)));
    play.BiggestClear = Low8(CommaField(counts, 2));
    play.BestChain = Low8(CommaField(counts, 3));
    play.Level = Low8(CommaField(counts, 4));
    play.SetName(CleanText(TabField(line, 11), MaxNameLength));
    if (!IsValidYMD(play.BoardDate()) || play.Name().empty() || rec.LgBBS() == 0) return true;
    return records_.WriteAt(index * LgRecSize, &rec, LgRecSize);
  }

  std::unique_ptr<TLineConn> conn_;
  std::string host_;
  TFile records_;
  const uint32_t refusals_ = LockRefusals();
};

}  // namespace

bool HasUnsentScores() {
  for (int32_t i = 0; i < LocalCount; ++i)
    if (NeedsUpload(i)) return true;
  return false;
}

bool LeagueSyncDue() {
  if (!LeagueConfigured()) return false;
  LoadLeagueState();
  const int64_t now = NowSeconds();
  // A failed exchange is not tried again for a while, on any node.
  if (LastTry > LastOK && LastTry <= now && now - LastTry < RetryAfterSeconds) return false;
  if (LeagueID == 0) return true;
  if (LastOK > now || now - LastOK >= RefreshSeconds) return true;
  return HasUnsentScores();
}

bool SyncWithLeague(bool force) {
  if (!LeagueConfigured()) return false;
  // Another node's hold on the data lock ends the exchange rather than freezing the screen.
  const TShortLockWait shortWait(ExchangeLockWaitMs);
  LoadScores();
  if (!force && !LeagueSyncDue()) return false;
  LoadLeagueState();
  std::string host;
  uint16_t port;
  SplitHostPort(LeagueServer, host, port);
  std::string error;
  std::unique_ptr<TLineConn> conn = LineConnect(host, port, connectMs, ioMs, totalMs, error);
  if (!conn) {
    RecordLeagueFailure("cannot reach " + host);
    return false;
  }
  TExchange exchange(std::move(conn), host);
  return exchange.RunRecorded();
}

void RecordLeagueFailure(const std::string& message) {
  LastTry = NowSeconds();
  LastError = message;
  SaveLeagueState();
}

std::string FormatPutLine(const TPlayRec& rec) {
  const auto n = [](int64_t v) { return std::to_string(v); };
  const uint8_t outcome = rec.Outcome == 0 ? 3 : rec.Outcome;
  // The name is cleaned like every text from the network: a TAB, CR or LF in it would make
  // fields or lines of its own on the server's side.
  return "PUT\t" + n(rec.BoardDate()) + "\t" + n(rec.PlayedDate()) + "\t" + n(outcome) + "\t" +
         n(rec.Score()) + "\t" + n(rec.Seconds()) + "\t" + n(rec.Flags) + "\t" +
         n(rec.ColumnsDropped()) + "," + n(rec.GemsCleared()) + "," + n(rec.BiggestClear) + "," +
         n(rec.BestChain) + "," + n(rec.Level) + "," + n(rec.Flags) + "\t" +
         CleanText(rec.Name(), MaxNameLength);
}

int64_t CommaField(std::string_view text, int32_t n) {
  if (n < 0) return 0;
  for (int32_t item = 0; item < n; ++item) {
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return 0;
    text.remove_prefix(comma + 1);
  }
  int64_t value;
  return ParseInt64(TrimControls(text.substr(0, text.find(','))), value) ? value : 0;
}

std::string LeagueStatusText() {
  if (!InterBBS || !LeagueSupported()) return {};
  if (TrimControls(LeagueServer).empty() || TrimControls(BBSName).empty())
    return "League: set LeagueServer and BBSName in vexil.ini to join";
  LoadLeagueState();
  std::string host;
  uint16_t port;
  SplitHostPort(LeagueServer, host, port);
  const bool serverSaid = LastError.starts_with(SaysPrefix);
  const std::string said = serverSaid ? LastError.substr(SaysPrefix.size(), MaxShownMessage) : "";
  if (!LeagueJoined()) {
    if (serverSaid) return "League: " + said;
    if (!LastError.empty()) return "League: " + LastError;
    return "League: waiting to hear from " + host;
  }
  const bool failing = LastTry > LastOK;
  if (serverSaid && failing) return (LeagueName + Separator + said).substr(0, MaxStatusWidth);
  std::string text = LeagueName;
  if (Today() < LeagueFrom) {
    text += " \xFA league boards start here " + LongDateText(LeagueFrom);
  } else {
    const int32_t count = CountLeagueBBSes();
    text += count == 1 ? " \xFA 1 BBS so far" : Separator + std::to_string(count) + " BBSes";
  }
  if (!LastError.empty() && failing && IsLocalFault(LastError)) {
    text += Separator + LastError;
  } else if (!LastError.empty() && failing) {
    text += " \xFA server not answering";
    if (LastOK != 0) text += ", scores as of " + StatusTime(LastOK);
  }
  return text;
}

void InitExchange() { SetLeagueTimeouts(3000, 4000, 12000); }

void SetLeagueTimeouts(int32_t connect, int32_t io, int32_t total) {
  connectMs = connect;
  ioMs = io;
  totalMs = total;
}

}  // namespace vexil

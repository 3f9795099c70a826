// The data lock across nodes, in the orders its steps can take: real nodes (the lock_node helper,
// each a process of its own on the real engine and real files) stopped at the lock's named steps,
// and the test choosing which node takes its next step. However the steps interleave and however
// long a node stands between two of them, at most one node may hold the lock at any step, and
// every game a node was told was saved must be in vexil.dat at its index, once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "engine/scores_record.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/filetimes.h"
#include "support/helperprogram.h"
#include "support/permissions.h"
#include "support/pipedhelper.h"
#include "support/tempdir.h"

namespace vexil {
namespace lockorder {

// Far longer than any node takes for one step, even emulated on a loaded machine.
constexpr int32_t AnswerMs = 120000;

// What a run finds in the data directory before the nodes start.
enum TLeft {
  lfNothing,     // no lock
  lfDeadHolder,  // the lock of a node that took it and ended without letting go
  lfEmptyLock,   // the lock of a node that ended between making it and placing its record
  lfForeignLock, // a lock another user's process left ten minutes ago: its record cannot be
                 // read, nothing can be written into it, and only moving it away clears it
};

const char* LeftName(TLeft left) {
  switch (left) {
    case lfNothing: return "no lock";
    case lfDeadHolder: return "a dead holder's lock";
    case lfEmptyLock: return "an empty lock";
    case lfForeignLock: return "another user's lock";
  }
  return "";
}

// What one node does in a run: saves that many games, or (games < 0) takes the lock and ends
// holding it.
struct TScript {
  std::string name;
  int games;
};

// The nodes of a run, the data directory they share, and the rules checked as they go.
class TNodes {
public:
  explicit TNodes(std::vector<TScript> scripts) : scripts_(std::move(scripts)) {
    nodes_.resize(scripts_.size());
  }
  ~TNodes() { Tidy(); }
  TNodes(const TNodes&) = delete;
  TNodes& operator=(const TNodes&) = delete;

  // Why nodes cannot be run here; empty when they can.
  std::string CannotRun() {
#ifdef _WIN32
    return "the nodes are spoken to through pipes of the Linux builds";
#endif
    const std::string program = HelperProgram("lock_node");
    if (!FileExists(program)) return "no helper program at " + program;
    TPipedHelper probe(program, "");
    if (!probe.Started() || !probe.Send("quit") || probe.Wait(AnswerMs) != 0)
      return "a node cannot be started and spoken to here";
    return "";
  }

  // A fresh data directory as left, and every node started on its script and stopped at its
  // first step.
  void Begin(TLeft left) {
    Tidy();
    dir_ = std::make_unique<TTempDir>();
    trace_.clear();
    faults_.clear();
    Leave(left);
    for (size_t k = 0; k < nodes_.size(); ++k) {
      TNode& node = nodes_[k];
      // A node is started again after it died, and after an order left it standing at a step.
      if (!node.process || node.state != nsDone) {
        node.process.reset();
        node.process = std::make_unique<TPipedHelper>(HelperProgram("lock_node"), "");
      }
      node.state = nsStopped;
      node.holds = false;
      node.killed = false;
      node.told.clear();
      node.before.clear();
      node.at.clear();
      node.releasing = false;
      const std::string dir = dir_->Dir().substr(0, dir_->Dir().size() - 1);
      const TScript& script = scripts_[k];
      node.process->Send(script.games < 0
                             ? "die " + dir
                             : "run " + dir + " " + script.name + " " +
                                   std::to_string(script.games));
      Await(int(k));
    }
  }

  size_t Count() const { return nodes_.size(); }
  // Whether taking node k off its course where it stands can change what the nodes do: before it
  // makes a lock, places a record, looks at one it placed, clears a lock, or as it comes to hold
  // one. At a look, the look leaves the lock as it is; from its holding to its moving the lock
  // away the node is, to every other node, a live holder; what the moved-away lock becomes is no
  // other node's.
  bool Preemptible(int k) const {
    const TNode& node = nodes_[size_t(k)];
    if (node.at == "mkdir" || node.at == "place" || node.at == "held") return true;
    if (node.releasing) return false;
    return node.before == "place" || node.at == "move" || node.at == "remove";
  }
  bool Runnable(int k) const { return nodes_[size_t(k)].state == nsStopped; }
  const std::string& At(int k) const { return nodes_[size_t(k)].at; }
  bool Failed() const { return !faults_.empty(); }
  std::string Faults() const {
    std::string text;
    for (const std::string& fault : faults_) text += fault + "\n";
    return text + "the steps taken: " + Trace();
  }
  std::string Trace() const {
    std::string text;
    for (const std::string& step : trace_) text += step + " ";
    return text;
  }

  // Node k takes the step it stopped at, and goes on to its next stop or its end.
  void Resume(int k) {
    TNode& node = nodes_[size_t(k)];
    trace_.push_back(scripts_[size_t(k)].name + ":" + node.at);
    if (node.at == "release") node.holds = false;
    if (!node.process->Send("go")) {
      Fault(scripts_[size_t(k)].name + " stopped listening");
      node.state = nsDead;
      return;
    }
    Await(k);
  }

  // Resumes node k until it stops at the step named (after at least one step), or ends.
  void RunUntil(int k, const std::string& step, int times = 1) {
    for (int seen = 0; seen < times && Runnable(k);) {
      Resume(k);
      if (Runnable(k) && At(k) == step) ++seen;
    }
  }
  void RunToEnd(int k) {
    while (Runnable(k)) Resume(k);
  }

  // Node k ends where it stopped, as a node whose process is killed there.
  void Kill(int k) {
    TNode& node = nodes_[size_t(k)];
    trace_.push_back(scripts_[size_t(k)].name + ":killed-before-" + node.at);
    node.process->Send("die");
    // Collected before any other node looks at it, as the system does with a process that ended.
    if (node.process->Wait(AnswerMs) != 0) node.process->Kill();
    node.state = nsDead;
    node.killed = true;
    node.holds = false;
  }

  // Once every node has ended: what each was told against what vexil.dat holds.
  void CheckTheScores() {
    std::string data;
    ReadWholeFile(dir_->Path("vexil.dat"), data);
    std::vector<std::string> names;
    for (size_t at = 0; at + PlayRecSize <= data.size(); at += PlayRecSize) {
      TPlayRec rec;
      std::copy_n(data.data() + at, PlayRecSize, reinterpret_cast<char*>(&rec));
      names.push_back(rec.Mark == PlayRecMark ? std::string(rec.Name()) : "");
    }
    std::vector<bool> accounted(names.size(), false);
    for (size_t k = 0; k < nodes_.size(); ++k) {
      for (const TGameTold& told : nodes_[k].told) {
        const std::string name = scripts_[k].name + "-" + std::to_string(told.game);
        const auto copies = std::count(names.begin(), names.end(), name);
        if (!told.saved) {
          if (copies != 0) Fault(name + " was told not saved, yet vexil.dat holds it");
          continue;
        }
        if (told.index < 0 || size_t(told.index) >= names.size() ||
            names[size_t(told.index)] != name)
          Fault(name + " was told saved at index " + std::to_string(told.index) +
                ", but that record is not there");
        else if (copies != 1)
          Fault(name + " is in vexil.dat " + std::to_string(copies) + " times");
        else
          accounted[size_t(told.index)] = true;
      }
    }
    for (size_t i = 0; i < names.size(); ++i) {
      if (accounted[i]) continue;
      // A record with no answer: only the game a killed node was saving when it ended.
      bool killedNodes = false;
      for (size_t k = 0; k < nodes_.size(); ++k)
        if (nodes_[k].killed && names[i].rfind(scripts_[k].name + "-", 0) == 0) killedNodes = true;
      if (!killedNodes)
        Fault("vexil.dat holds \"" + names[i] + "\" at index " + std::to_string(i) +
              ", which no node was told");
    }
  }

  // Once every node has ended, none of them killed: nothing of the lock is left behind, but
  // another user's lock, moved away whole, that no node could empty.
  void CheckNothingLeft(TLeft left) {
    std::vector<std::string> names;
    ListDir(dir_->Dir(), names);
    int moved = 0;
    for (const std::string& name : names) {
      if (name == "vexil.dat") continue;
      if (left == lfForeignLock && name.rfind("vexil.lck.", 0) == 0 && ++moved == 1) continue;
      Fault("left behind in the data directory: " + name);
    }
  }

private:
  enum TState { nsStopped, nsDone, nsDead };
  struct TGameTold {
    int game;
    int32_t index;
    bool saved;
  };
  struct TNode {
    std::unique_ptr<TPipedHelper> process;
    TState state = nsDead;
    std::string at;  // the step it stopped before
    bool holds = false;
    bool killed = false;
    std::string before;  // the step it stopped at before
    bool releasing = false;
    std::vector<TGameTold> told;
  };

  void Fault(const std::string& what) {
    faults_.push_back(what + " (after: " + Trace() + ")");
  }

  // The data directory removed, another user's lock in it given back its permissions first.
  void Tidy() {
    if (!dir_) return;
#ifndef _WIN32
    std::vector<std::string> names;
    ListDir(dir_->Dir(), names);
    for (const std::string& name : names)
      if (name.rfind("vexil.lck", 0) == 0) chmod(dir_->Path(name).c_str(), 0755);
#endif
    dir_.reset();
  }

  // The lock as a node left it that ended: its record names a process that no longer runs.
  void Leave(TLeft left) {
    const std::string lock = dir_->Path("vexil.lck");
    if (left == lfNothing) return;
    MakeDir(lock);
    if (left == lfEmptyLock) return;
    const std::string owner = lock + PathSeparator() + "owner.1";
    const std::string record =
        "pid=" + std::to_string(0x7FFFFFF0u) + "\nhost=" + HostName() + "\nstart=1\ntake=1\n";
    if (!ReplaceFile(owner, record)) Fault("the dead holder's record could not be made");
#ifndef _WIN32
    if (left == lfForeignLock &&
        (chmod(owner.c_str(), 0) != 0 || chmod(lock.c_str(), 0555) != 0 ||
         !SetModifiedUtcMs(lock, ClockUtcMs() - 10 * 60 * 1000)))
      Fault("another user's lock could not be made");
#endif
  }

  // Reads what node k says until it stops at a step or has carried out its command.
  void Await(int k) {
    TNode& node = nodes_[size_t(k)];
    const std::string& name = scripts_[size_t(k)].name;
    for (;;) {
      std::string line;
      if (!node.process->ReadLine(line, AnswerMs)) {
        // A node that takes the lock to die with it ends as it should.
        if (scripts_[size_t(k)].games < 0 && node.process->Wait(AnswerMs) == 0) {
          node.state = nsDead;
          node.holds = false;
          node.at = "end";
          return;
        }
        Fault(name + " ended or said nothing after " + node.at);
        node.process->Kill();
        node.state = nsDead;
        return;
      }
      int game = 0, index = 0;
      if (line.rfind("step ", 0) == 0) {
        node.before = node.at;
        node.at = line.substr(5);
        if (node.at == "release") node.releasing = true;
        if (node.at == "mkdir") node.releasing = false;
        if (node.at == "held") {
          for (size_t other = 0; other < nodes_.size(); ++other)
            if (nodes_[other].holds)
              Fault(name + " and " + scripts_[other].name + " hold the lock at once");
          node.holds = true;
        }
        return;
      }
      if (line == "done") {
        node.state = nsDone;
        node.at = "end";
        return;
      }
      if (std::sscanf(line.c_str(), "saved %d %d", &game, &index) == 2)
        node.told.push_back({game, index, true});
      else if (std::sscanf(line.c_str(), "unsaved %d %d", &game, &index) == 2)
        node.told.push_back({game, index, false});
      else
        Fault(name + " said \"" + line + "\"");
    }
  }

  std::vector<TScript> scripts_;
  std::vector<TNode> nodes_;
  std::unique_ptr<TTempDir> dir_;
  std::vector<std::string> trace_;
  std::vector<std::string> faults_;
};

// How far a walk of orders goes: how often the test may take the running node off its course
// where it could go on (a switch from a node that has ended costs nothing), and how many nodes it
// may kill where they stand.
struct TBounds {
  int preemptions = 0;
  int kills = 0;
};

struct TWalked {
  int64_t orders = 0;
  std::string fault;  // the first broken rule, with its order; empty when every order kept them
};

// One order from the start: at each stop of a node, pick(decision, choices) chooses among going
// on with the running node (always the first choice when it can), switching to another node, or
// killing one. The decisions and how many choices each had, for a walk to go on from.
template <class TPick>
void RunOrder(TNodes& nodes, TLeft left, TBounds bounds, TPick pick, std::vector<size_t>& taken,
              std::vector<size_t>& counts) {
  struct TChoice {
    int node;
    bool kill;
    bool preempts;
  };
  taken.clear();
  counts.clear();
  nodes.Begin(left);
  int current = -1, preempted = 0, killed = 0;
  while (!nodes.Failed()) {
    std::vector<TChoice> choices;
    const bool goesOn = current >= 0 && nodes.Runnable(current);
    if (goesOn) choices.push_back({current, false, false});
    const bool preemptible = goesOn && nodes.Preemptible(current);
    for (int k = 0; k < int(nodes.Count()); ++k)
      if (k != current && nodes.Runnable(k) &&
          (!goesOn || (preemptible && preempted < bounds.preemptions)))
        choices.push_back({k, false, goesOn});
    // A node dies where its death can matter: where it could be taken off its course. Elsewhere
    // it holds as much as at its last such stop, or (in its release) leaves no more than a lock
    // already moved off the lock's name.
    if (preemptible && killed < bounds.kills) choices.push_back({current, true, false});
    if (choices.empty()) break;
    const size_t chosen = std::min(pick(taken.size(), choices.size()), choices.size() - 1);
    taken.push_back(chosen);
    counts.push_back(choices.size());
    const TChoice& choice = choices[chosen];
    if (choice.kill) {
      nodes.Kill(choice.node);
      ++killed;
    } else {
      preempted += choice.preempts ? 1 : 0;
      nodes.Resume(choice.node);
      current = choice.node;
    }
  }
  if (!nodes.Failed()) nodes.CheckTheScores();
  if (!nodes.Failed() && killed == 0) nodes.CheckNothingLeft(left);
}

std::string OrderFault(const TNodes& nodes, TLeft left, const std::vector<size_t>& taken) {
  std::string decisions;
  for (const size_t d : taken) decisions += std::to_string(d) + " ";
  return std::string("from ") + LeftName(left) + ": " + nodes.Faults() +
         "\nthe decisions: " + decisions;
}

// Every order within the bounds, depth first: each run from the start, going on from the last
// decision of the one before that has a choice left. Stops at the first order that breaks a rule.
TWalked WalkEveryOrder(TNodes& nodes, TLeft left, TBounds bounds) {
  TWalked walked;
  std::vector<size_t> prefix, taken, counts;
  for (;;) {
    RunOrder(nodes, left, bounds,
             [&](size_t decision, size_t) {
               return decision < prefix.size() ? prefix[decision] : size_t(0);
             },
             taken, counts);
    ++walked.orders;
    if (nodes.Failed()) {
      walked.fault = OrderFault(nodes, left, taken);
      return walked;
    }
    size_t d = taken.size();
    while (d > 0 && taken[d - 1] + 1 >= counts[d - 1]) --d;
    if (d == 0) return walked;
    prefix.assign(taken.begin(), taken.begin() + std::ptrdiff_t(d));
    ++prefix.back();
  }
}

// A sample of the orders within the bounds, the same every run (seeded): at each stop where it
// may, the test takes the running node off its course one time in `every`.
TWalked SampleOrders(TNodes& nodes, TLeft left, TBounds bounds, int orders, int every,
                     uint32_t seed) {
  TWalked walked;
  std::mt19937 random(seed);
  std::vector<size_t> taken, counts;
  for (; walked.orders < orders; ++walked.orders) {
    RunOrder(nodes, left, bounds,
             [&](size_t, size_t choices) {
               if (choices == 1 || random() % uint32_t(every) != 0) return size_t(0);
               return size_t(1 + random() % uint32_t(choices - 1));
             },
             taken, counts);
    if (nodes.Failed()) {
      walked.fault = OrderFault(nodes, left, taken);
      ++walked.orders;
      return walked;
    }
  }
  return walked;
}

class LockOrderTest : public ::testing::Test {
protected:
  // Skips where nodes cannot be run.
  bool Ready(TNodes& nodes) {
    const std::string why = nodes.CannotRun();
    if (!why.empty()) {
      skipWhy_ = why;
      return false;
    }
    return true;
  }
  // A walk that kills nodes starts one again for nearly every order: under an emulator, where a
  // start is slow, that walk is left to the native and sanitizer builds.
  bool Startable() {
    if (const char* emulator = std::getenv("VEXIL_TEST_EMULATOR"); emulator && *emulator) {
      skipWhy_ = "hundreds of node starts under an emulator: the native builds walk these orders";
      return false;
    }
    return true;
  }
  // The states a lock can be left in; another user's only where this process keeps to
  // permissions (the nodes give up root's pass over them as this test does).
  static std::vector<TLeft> Lefts() {
    std::vector<TLeft> lefts = {lfNothing, lfDeadHolder, lfEmptyLock};
#ifndef _WIN32
    if (TPermissionsHold().Ok()) lefts.push_back(lfForeignLock);
#endif
    return lefts;
  }
  std::string skipWhy_;
};

// The order that once let two nodes hold the lock: a stalled waiter's claim lands in the next
// lock, where it holds nothing, and it then takes that holderless lock while the node that made
// the lock is still to place its record.
TEST_F(LockOrderTest, AStalledClaimAndALateMakerNeverShareTheLock) {
  TNodes nodes({{"A", -1}, {"C", 1}, {"D", 2}});
  if (!Ready(nodes)) GTEST_SKIP() << skipWhy_;
  const int a = 0, c = 1, d = 2;
  nodes.Begin(lfNothing);
  // A takes the lock and dies holding it.
  nodes.RunToEnd(a);
  // C waits its three seconds, judges A gone and stands before it places its claim.
  nodes.RunUntil(c, "place");
  // D does the same and takes the lock over, saves D-0 and lets go; for D-1 it makes a new lock
  // and stands before it places its record there.
  nodes.RunUntil(d, "place", 2);
  // C's claim lands in D's new lock; C waits on, until the lock is C's.
  nodes.RunUntil(c, "held");
  // D places its record: the lock is C's.
  nodes.RunUntil(d, "held");
  nodes.RunToEnd(d);
  nodes.RunToEnd(c);
  nodes.CheckTheScores();
  EXPECT_FALSE(nodes.Failed()) << nodes.Faults();
}

// A stalled waiter's claim that lands in a later lock above a free number, and two waiters that
// judge that lock's dead holder on either side of it: the one that judged first numbers its claim
// below the other's and places it last.
TEST_F(LockOrderTest, ClaimsOverOneRecordMeetAtOneNumber) {
  TNodes nodes({{"A", -1}, {"B", -1}, {"C", 1}, {"D", 2}, {"E", 1}});
  if (!Ready(nodes)) GTEST_SKIP() << skipWhy_;
  const int a = 0, b = 1, c = 2, d = 3, e = 4;
  nodes.Begin(lfNothing);
  // A takes the lock and dies; B takes it over and dies too: the lock holds owner.1 and B's
  // claim, owner.2.
  nodes.RunToEnd(a);
  nodes.RunToEnd(b);
  // C judges B gone and stands before its claim, owner.3.
  nodes.RunUntil(c, "place");
  // D takes the lock over, saves D-0 and lets go, makes a new lock for D-1 and dies holding it.
  nodes.RunUntil(d, "held", 2);
  nodes.Kill(d);
  // E judges D gone and stands before its claim.
  nodes.RunUntil(e, "place");
  // C's old claim lands in the new lock above a free number and holds nothing; C judges D gone
  // in turn and claims.
  nodes.RunUntil(c, "held");
  nodes.RunUntil(e, "held");
  nodes.RunToEnd(e);
  nodes.RunToEnd(c);
  nodes.CheckTheScores();
  EXPECT_FALSE(nodes.Failed()) << nodes.Faults();
}

// Every order of two nodes, one saving a game and one saving two, from each state a lock can be
// left in, where the test takes a node off its course up to three times: enough for a node to
// stand between judging and acting while the other takes and lets go, and to stand again.
// Another user's lock is cleared by moving it away whole, in twice the steps: twice.
TEST_F(LockOrderTest, EveryOrderOfTwoNodesKeepsOneHolder) {
  TNodes nodes({{"C", 1}, {"D", 2}});
  if (!Ready(nodes)) GTEST_SKIP() << skipWhy_;
  for (const TLeft left : Lefts()) {
    const TWalked walked =
        WalkEveryOrder(nodes, left, {.preemptions = left == lfForeignLock ? 2 : 3});
    EXPECT_EQ(walked.fault, "") << walked.orders << " orders";
  }
}

// Every order of two nodes where one of them may also die at any of its stops.
TEST_F(LockOrderTest, EveryOrderWithANodeKilledKeepsOneHolder) {
  TNodes nodes({{"C", 1}, {"D", 1}});
  if (!Ready(nodes) || !Startable()) GTEST_SKIP() << skipWhy_;
  for (const TLeft left : Lefts()) {
    const TWalked walked = WalkEveryOrder(
        nodes, left, {.preemptions = left == lfForeignLock ? 1 : 2, .kills = 1});
    EXPECT_EQ(walked.fault, "") << walked.orders << " orders";
  }
}

// Three nodes: a sample of their orders, the same every run.
TEST_F(LockOrderTest, ASampleOfThreeNodesOrdersKeepsOneHolder) {
  TNodes nodes({{"B", 1}, {"C", 2}, {"D", 2}});
  if (!Ready(nodes)) GTEST_SKIP() << skipWhy_;
  uint32_t seed = 1;
  for (const TLeft left : Lefts()) {
    const TWalked walked =
        SampleOrders(nodes, left, {.preemptions = 5, .kills = 1}, 20, 4, seed++);
    EXPECT_EQ(walked.fault, "") << walked.orders << " orders";
  }
}

}  // namespace lockorder
}  // namespace vexil

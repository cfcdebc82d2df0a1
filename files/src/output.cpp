// Outputs, the same on every system; each system's streams, devices and
// temporary files are in output_posix.cpp and output_win32.cpp.
#include "files/output.h"

#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "output_platform.h"

namespace txtseal::files {

namespace output {

// size_ grows only when every byte went in, so copyTo reads back exactly the bytes written whole.
Outcome Spill::write(ByteView bytes) {
  const Outcome written = file_.write(bytes);
  if (written) size_ += bytes.size();
  return written;
}

}  // namespace output

namespace {

// Bytes a reader must not see before the commit: in memory while they are
// few, then in an unnamed temporary file.
class Held {
 public:
  explicit Held(output::Sink destination) : destination_(std::move(destination)) {}

  Outcome write(ByteView bytes) {
    // Bytes stay in memory only until the total would pass kHeldInMemory; once a spill exists
    // every later write goes to it, however small, so the order of the bytes is kept.
    if (!spill_ && memory_.size() + bytes.size() <= Output::kHeldInMemory) {
      memory_.insert(memory_.end(), bytes.begin(), bytes.end());
      return {};
    }
    if (!spill_) {
      // The spill is set before it is created, and any failure returned here makes Output drop the
      // whole state.
      spill_.emplace();
      if (const Outcome made = output::Spill::create(*spill_); !made) return made;
      // The bytes held so far go into the spill first, ahead of the new ones; assigning a fresh
      // vector gives their memory back, which clear() would not.
      if (const Outcome moved = spill_->write(memory_); !moved) return moved;
      memory_ = std::vector<std::uint8_t>();
    }
    return spill_->write(bytes);
  }

  Outcome commit() {
    // After a spill memory_ is empty, so this writes nothing and the spill's copy carries every
    // byte; the destination is closed last so that a late failure on close still fails the commit.
    if (const Outcome written = destination_.write(memory_); !written) return written;
    if (spill_) {
      if (const Outcome copied = spill_->copyTo(destination_); !copied) return copied;
    }
    return destination_.close();
  }

 private:
  output::Sink destination_;
  std::vector<std::uint8_t> memory_;
  std::optional<output::Spill> spill_;
};

// Written as the bytes come; a file cut back to where it began unless committed.
class Direct {
 public:
  // Only a cut-back point registers the sink with the interrupt handler, which then truncates it
  // to that point if the program is stopped.
  Direct(output::Sink sink, std::optional<std::uint64_t> cutBackTo) : sink_(std::move(sink)), start_(cutBackTo) {
    if (start_) interrupted_ = output::cutBackOnInterrupt(sink_, *start_);
  }
  Direct(Direct&&) noexcept = default;
  Direct& operator=(Direct&&) noexcept = default;
  ~Direct() {
    // A moved-from Direct still holds start_ but its sink is kNone, so this check keeps it from
    // truncating; a sink already closed by commit is also kNone.
    if (start_ && !committed_ && sink_.native() != output::kNone) output::cutBack(sink_, *start_);
  }

  Outcome write(ByteView bytes) { return sink_.write(bytes); }
  Outcome commit() {
    Outcome closed = sink_.close();
    // The interrupt registration is released only when the close succeeds; otherwise it stays
    // until this Direct is destroyed.
    committed_ = static_cast<bool>(closed);
    if (committed_) interrupted_.release();
    return closed;
  }

 private:
  output::Sink sink_;
  std::optional<std::uint64_t> start_;
  interrupt::Registration interrupted_;
  bool committed_ = false;
};

}  // namespace

struct Output::State {
  // monostate is what the variant holds by default; write and commit treat it as an output that
  // takes bytes and does nothing with them.
  std::variant<std::monostate, Replacement, Held, Direct> to;
};

Output::Output(std::unique_ptr<State> state, Outcome outcome) : state_(std::move(state)), outcome_(outcome) {}
Output::Output(Output&&) noexcept = default;
Output& Output::operator=(Output&&) noexcept = default;
Output::~Output() = default;

Output Output::toFile(const Path& path) {
  auto state = std::make_unique<State>();
  // Nothing can take the place of a device or a pipe: its bytes go in as it is.
  if (const Outcome checked = Replacement::check(path); checked.problem == Problem::NotRegular) {
    output::Sink sink;
    output::Kind kind = output::Kind::Held;
    if (const Outcome opened = output::openDevice(path, sink, kind); !opened) return {nullptr, opened};
    if (kind == output::Kind::Direct) {
      state->to.emplace<Direct>(std::move(sink), std::nullopt);
    } else {
      state->to.emplace<Held>(std::move(sink));
    }
    return {std::move(state), {}};
  }
  Replacement replacement = Replacement::begin(path);
  const Outcome begun = replacement.outcome();
  if (!begun) return {nullptr, begun};
  state->to.emplace<Replacement>(std::move(replacement));
  return {std::move(state), {}};
}

// Never fails here: a standard output the system cannot describe is Held, and its first write
// reports what is wrong.
Output Output::toStandardOutput() {
  auto state = std::make_unique<State>();
  output::StandardOutput standard = output::standardOutput();
  if (standard.kind == output::Kind::Direct) {
    state->to.emplace<Direct>(std::move(standard.sink),
                              standard.cutBack ? std::optional<std::uint64_t>(standard.start) : std::nullopt);
  } else {
    state->to.emplace<Held>(std::move(standard.sink));
  }
  return {std::move(state), {}};
}

// The failure sticks: every later write or commit returns it, and dropping the state destroys a
// Direct, which cuts its file back.
Outcome Output::fail(Outcome outcome) {
  outcome_ = outcome;
  state_.reset();
  return outcome_;
}

Outcome Output::write(ByteView bytes) {
  if (!outcome_) return outcome_;
  // A null state with no failure recorded means the commit already ran.
  if (!state_) return {Problem::System, output::kClosedError};  // committed already
  const Outcome written = std::visit(
      [&](auto& to) -> Outcome {
        if constexpr (std::is_same_v<std::decay_t<decltype(to)>, std::monostate>) {
          return {};
        } else {
          return to.write(bytes);
        }
      },
      state_->to);
  return written ? outcome_ : fail(written);
}

Outcome Output::commit() {
  if (!outcome_) return outcome_;
  if (!state_) return {Problem::System, output::kClosedError};  // committed already
  const Outcome committed = std::visit(
      [](auto& to) -> Outcome {
        if constexpr (std::is_same_v<std::decay_t<decltype(to)>, std::monostate>) {
          return {};
        } else {
          return to.commit();
        }
      },
      state_->to);
  // A failed commit is kept like a failed write; a successful one drops the state so a second
  // commit returns kClosedError.
  if (!committed) return fail(committed);
  state_.reset();
  return outcome_;
}

}  // namespace txtseal::files

#include "record/record.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "record/printf.h"

namespace judge {

std::string Escape(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c > 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += Printf("\\x%02X", c);
        }
    }
    return out.empty() ? "-" : out;
}

namespace {

std::string Unescape(std::string_view word) {
    if (word == "-") return {};
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '\\' && i + 3 < word.size() && word[i + 1] == 'x') {
            out += static_cast<char>(std::strtol(std::string(word.substr(i + 2, 2)).c_str(), nullptr, 16));
            i += 3;
        } else {
            out += word[i];
        }
    }
    return out;
}

}  // namespace

const char* StateName(State state) {
    return state == State::Free ? "free" : state == State::Owned ? "owned" : state == State::Abandoned ? "abandoned" : "-";
}

const char* FinishName(Finish finish) {
    return finish == Finish::Enter ? "Enter" : finish == Finish::CtrlC ? "Ctrl+C" : "close";
}

int NameIndex(std::string_view name) {
    for (int i = 0; i < kNameCount; ++i) {
        if (name == kNames[i]) return i;
    }
    return -1;
}

bool Load(const std::string& path, Record& record, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error) *error = "cannot be read";
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    return Parse(text.str(), record, error);
}

// --- the record as text ----------------------------------------------------
//
// Each line: a kind, then name=value fields. A field added later needs no
// renumbering, and one a reader does not know is an error, not skipped. The
// fields of each kind of line are listed once, in the ...Fields functions
// below: Format writes through them and Parse reads through them.

namespace {

// A value's text and back, by its type. Bytes outside the printable ASCII
// range, the space and the backslash are written \xHH.
std::string ValueText(const std::string& value) { return Escape(value); }
std::string ValueText(double value) { return Printf("%.3f", value); }
std::string ValueText(uint32_t value) { return Printf("%lu", static_cast<unsigned long>(value)); }
std::string ValueText(bool value) { return value ? "1" : "0"; }
std::string ValueText(Finish value) { return FinishName(value); }
std::string ValueText(State value) { return StateName(value); }
std::string ValueText(const std::vector<std::string>& lines) {  // a console's screen
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? "\n" : "") + lines[i];
    return Escape(text);
}

// Each ReadValue is false for a word that is no value of its type: a record
// with one is refused, never read as 0.
bool ReadValue(const std::string& word, std::string& value) {
    value = Unescape(word);
    return true;
}
bool ReadValue(const std::string& word, double& value) {
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return !word.empty() && end == word.c_str() + word.size();
}
bool ReadValue(const std::string& word, uint32_t& value) {
    char* end = nullptr;
    unsigned long number = std::strtoul(word.c_str(), &end, 10);
    value = static_cast<uint32_t>(number);
    return !word.empty() && word[0] >= '0' && word[0] <= '9' && end == word.c_str() + word.size() &&
           number <= 0xFFFFFFFFul;
}
bool ReadValue(const std::string& word, bool& value) {
    value = word == "1";
    return word == "0" || word == "1";
}
bool ReadValue(const std::string& word, State& value) {
    for (State state : {State::Unknown, State::Free, State::Owned, State::Abandoned}) {
        if (word == StateName(state)) {
            value = state;
            return true;
        }
    }
    return false;
}
bool ReadValue(const std::string& word, Finish& value) {
    for (Finish finish : {Finish::Enter, Finish::CtrlC, Finish::Close}) {
        if (word == FinishName(finish)) {
            value = finish;
            return true;
        }
    }
    return false;
}
bool ReadValue(const std::string& word, std::vector<std::string>& lines) {
    std::string text = Unescape(word);
    for (size_t from = 0; !text.empty();) {
        size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return true;
}

// A name's index, written as the name ("-" for none).
template <typename Index>
struct NameOf {
    Index& index;
};
template <typename Index>
NameOf(Index&) -> NameOf<Index>;
std::string ValueText(NameOf<const int> name) { return name.index >= 0 ? kNames[name.index] : "-"; }
bool ReadValue(const std::string& word, NameOf<int> name) {
    name.index = NameIndex(word);
    return name.index >= 0 || word == "-";
}

// A sighting of one of the names, as its line has it.
struct Sighting {
    int name = kNoName;
    Interval times;
};

// The fields of each kind of line, in the order they are written. R is the
// record's part, const when it is written; `field` is called with each key
// and the value it stands for.
template <typename R, typename Field>
void BatchFields(R& r, Field&& field) {
    field("label", r.label);
    field("clock", r.clockSlackMs);
}

template <typename R, typename Field>
void RunFields(R& run, Field&& field) {
    auto& e = run.expected;
    field("line", e.commandLine);
    field("name", NameOf{e.nameIndex});
    field("code", e.code);
    field("lasts-hold", e.lastsHold);
    field("help-screen", e.helpScreen);
    field("prompts", e.prompts);
    field("prints-nothing", e.printsNothing);
    field("exited", run.exited);
    field("exit-code", run.code);
    field("started", run.started);
    if (field.kEveryField || run.exited) field("ended", run.ended);
    if (field.kEveryField || !run.exited) field("stopped", run.stopped);
    field("twin-exited", run.twinExited);
    field("twin-started", run.twinStarted);
    if (field.kEveryField || run.twinExited) field("twin-ended", run.twinEnded);
    field("output", run.output);
    if (field.kEveryField || e.atConsole) {  // a run typed at: it has `finish`
        field("typed", e.typed);
        field("finish", e.finish);
        field("system-code", e.systemCode);
        field("twin-code", run.twinCode);
    }
}

template <typename C, typename Field>
void ConsoleFields(C& c, Field&& field) {
    field("attached", c.attached);
    field("mode", c.mode);
    field("window", c.window);
    field("finished", c.finished);
    field("finished-at", c.finishedAt);
    field("last-there", c.lastThere);
    field("first-gone", c.firstGone);
    field("echo-seen", c.echoSeen);
    field("title", c.title);
    field("echo", c.echo);
    field("screen", c.screen);
}

// A piped input: what a right program reads of it, and what the run read.
template <typename R, typename Field>
void InputFields(R& run, Field&& field) {
    field("must-read", run.expected.mustRead);
    if (field.kEveryField || run.expected.mayRead != Expected::kAnyAmount) field("may-read", run.expected.mayRead);
    if (field.kEveryField || run.consumedKnown) field("consumed", run.consumed);
}

template <typename I, typename Field>
void TimesFields(I& v, Field&& field) {
    field("before", v.before);
    field("first", v.first);
    field("last", v.last);
    field("after", v.after);
    if (field.kEveryField || v.state != State::Unknown) field("state", v.state);
}

template <typename S, typename Field>
void SightingFields(S& s, Field&& field) {
    field("name", NameOf{s.name});
    TimesFields(s.times, field);
}

template <typename S, typename Field>
void StallFields(S& s, Field&& field) {
    field("from", s.from);
    field("to", s.to);
}

// Writes one field after another on a line.
struct Writer {
    static constexpr bool kEveryField = false;  // only those the value has
    std::string& text;
    template <typename Value>
    void operator()(const char* key, const Value& value) {
        text += std::string(" ") + key + "=" + ValueText(value);
    }
};

// A line's fields, read by their keys and taken as they are read: what is
// left was not understood.
class Reader {
public:
    static constexpr bool kEveryField = true;  // any a line may have
    // A line's kind and fields; false for a word that is no field.
    bool Split(std::string_view line, std::string& kind, std::string& why) {
        for (size_t at = 0; at < line.size();) {
            size_t space = line.find(' ', at);
            if (space == std::string_view::npos) space = line.size();
            std::string_view word = line.substr(at, space - at);
            at = space + 1;
            if (word.empty()) continue;
            if (kind.empty()) {
                kind = word;
            } else if (!Add(word)) {
                why = "not a field: " + std::string(word);
                return false;
            }
        }
        return true;
    }
    bool Has(const char* key) const {
        for (const auto& field : fields_) {
            if (field.first == key) return true;
        }
        return false;
    }
    template <typename Value>
    void operator()(const char* key, Value&& value) {
        for (size_t i = 0; i < fields_.size(); ++i) {
            if (fields_[i].first != key) continue;
            if (!ReadValue(fields_[i].second, value) && bad_.empty()) bad_ = key + ("=" + fields_[i].second);
            fields_.erase(fields_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
    std::string Left() const { return fields_.empty() ? std::string() : fields_.front().first; }
    // The first field whose value its type could not read ("key=value").
    const std::string& Bad() const { return bad_; }

private:
    bool Add(std::string_view word) {
        size_t equals = word.find('=');
        if (equals == std::string_view::npos || equals == 0) return false;
        std::string key(word.substr(0, equals));
        if (Has(key.c_str())) return false;
        fields_.emplace_back(key, std::string(word.substr(equals + 1)));
        return true;
    }
    std::vector<std::pair<std::string, std::string>> fields_;
    std::string bad_;
};

// Takes one line's fields into the record; an empty answer, or what is wrong.
std::string TakeLine(const std::string& kind, Reader& read, Record& r) {
    std::string contradiction;
    if (kind == "batch") {
        BatchFields(r, read);
    } else if (kind == "run") {
        Run run;
        run.expected.atConsole = read.Has("finish");
        bool ended = read.Has("ended"), stopped = read.Has("stopped"), twinEnded = read.Has("twin-ended");
        RunFields(run, read);
        // Only what ended by itself has an end time.
        if (ended && !run.exited) contradiction = "a run that did not end by itself has no end time";
        if (stopped && run.exited) contradiction = "a run that ended by itself was not stopped";
        if (twinEnded && !run.twinExited) contradiction = "a twin that did not end by itself has no end time";
        r.runs.push_back(std::move(run));
    } else if (kind == "console" || kind == "twin-seen" || kind == "input") {
        if (r.runs.empty()) return (kind == "input" ? "an " : "a ") + kind + " line before any run";
        if (kind == "console") ConsoleFields(r.runs.back().console, read);
        if (kind == "input") {
            Run& run = r.runs.back();
            run.expected.piped = true;
            run.consumedKnown = read.Has("consumed");
            InputFields(run, read);
        }
        if (kind == "twin-seen") TimesFields(r.runs.back().twinHolds.emplace_back(), read);
    } else if (kind == "seen") {
        Sighting s;
        SightingFields(s, read);
        if (s.name < 0) return "a sighting needs a name";
        r.seen[s.name].push_back(s.times);
    } else if (kind == "stall") {
        StallFields(r.stalls.emplace_back(), read);
    } else {
        return "not a line of a record";
    }
    if (!read.Bad().empty()) return "not a value of its field: " + read.Bad();
    if (!read.Left().empty()) return "a field " + kind + " lines do not have: " + read.Left();
    return contradiction;
}

}  // namespace

std::string Format(const Record& r) {
    std::string text;
    Writer write{text};
    auto line = [&](const char* kind, auto fields) {
        text += kind;
        fields();
        text += "\n";
    };
    line("batch", [&] { BatchFields(r, write); });
    for (const Run& run : r.runs) {
        line("run", [&] { RunFields(run, write); });
        if (run.expected.atConsole) line("console", [&] { ConsoleFields(run.console, write); });
        if (run.expected.piped) line("input", [&] { InputFields(run, write); });
        for (const Interval& v : run.twinHolds) line("twin-seen", [&] { TimesFields(v, write); });
    }
    for (int name = 0; name < kNameCount; ++name) {
        for (const Interval& v : r.seen[name]) {
            const Sighting s{name, v};
            line("seen", [&] { SightingFields(s, write); });
        }
    }
    for (const Stall& s : r.stalls) line("stall", [&] { StallFields(s, write); });
    return text;
}

bool Parse(std::string_view text, Record& r, std::string* error) {
    r = Record{};
    for (int number = 1; !text.empty(); ++number) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        std::string kind, why;
        Reader read;
        if (read.Split(line, kind, why) && (kind.empty() || kind[0] == '#' || (why = TakeLine(kind, read, r)).empty())) {
            continue;
        }
        if (error) *error = Printf("line %d: %s", number, why.c_str());
        return false;
    }
    return true;
}

}  // namespace judge

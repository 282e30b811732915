/*
 * Runs a program on the modelled machine with input from a text script and no real-time waiting.
 * Run parses the script with ParseKeyScript, sorts the events by retrace, resets the machine and
 * installs a ScriptHost for the length of the program. At each retrace start that host captures
 * the picture if asked, checks the frame limit and then delivers the events that are due. A run is
 * cut short by throwing pc::Exit out of a host callback; Run catches it and turns it into the
 * status and message of the Result.
 */
#include "hosts/headless/headless.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "base/locations.h"
#include "hosts/common/keycodes.h"
#include "pictures/png.h"

namespace headless {

namespace {

// Largest retrace number a script may name: far beyond any run, small enough that adding
// offsets never overflows.
constexpr uint64_t kMaxScriptFrame = 1000000000000ull;

// The limit is tested after every digit, so `value` never grows past about ten times
// kMaxScriptFrame and cannot overflow, however long the text. After a failure `value` may hold a
// partial number.
bool ParseDecimal(const std::string& digits, uint64_t& value) {
    if (digits.empty()) return false;
    value = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > kMaxScriptFrame) return false;
    }
    return true;
}

// Four digits at most, so the result fits 16 bits: "1F" gives 1 * 16 + 15 = 31.
bool ParseHex(const std::string& digits, uint16_t& value) {
    if (digits.empty() || digits.size() > 4) return false;
    unsigned v = 0;
    for (char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                               ? c - '0'
                                               : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    value = static_cast<uint16_t>(v);
    return true;
}

// A whole number of at most 7 digits with an optional minus, within the pointer tokens' range.
bool ParsePointerNumber(const std::string& text, int32_t& value) {
    size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
    // An empty text and a lone "-" both stop here, with no digit left. Seven digits hold the
    // largest allowed number, 1000000, and cannot overflow 32 bits.
    if (i == text.size() || text.size() - i > 7) return false;
    int32_t v = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        v = v * 10 + (text[i] - '0');
    }
    if (v > 1000000) return false;
    value = text[0] == '-' ? -v : v;
    return true;
}

// Both strings must end together, so a mere prefix such as "pre" does not equal "press".
bool EqualsIgnoringCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return i == a.size() && b[i] == '\0';
}

// The part of `token` after `prefix` (matched without regard to case), or false.
bool AfterPrefix(const std::string& token, const char* prefix, std::string& rest) {
    const size_t n = std::char_traits<char>::length(prefix);
    if (token.size() < n || !EqualsIgnoringCase(token.substr(0, n), prefix)) return false;
    rest = token.substr(n);
    return true;
}

// Makes script text fit for a message: bytes outside printable ASCII become escapes, a tab for
// instance \x09.
std::string Printable(const std::string& token) {
    std::string out;
    for (unsigned char c : token) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

// Walks the events once, in step with the retraces. `keys` must already be sorted by frame, as
// next_ only moves forward and a later entry with an earlier frame would wait behind the one
// before it.
class ScriptHost : public pc::Host {
public:
    ScriptHost(const Options& options, const std::vector<ScriptKey>& keys, Result& result)
        : options_(options), keys_(keys), result_(result),
          captureSet_(options.captureFrames.begin(), options.captureFrames.end()) {}

    void OnRetraceStart(uint64_t frame) override {
        // A run that ends here ends with the picture of this very retrace on the screen.
        endedAtRetraceStart_ = true;
        // The zero test must come first, as captureEvery 0 means off and would otherwise divide by
        // zero.
        if (captureSet_.count(frame) != 0 ||
            (options_.captureEvery != 0 && frame % options_.captureEvery == 0)) {
            Capture(frame);
        }
        // Tested after the capture, so the last retrace can still be captured, and before the
        // delivery, so events due at it are not handed over. The throw leaves endedAtRetraceStart_
        // true for LastPictureFrame.
        if (options_.maxFrames != 0 && frame >= options_.maxFrames) {
            throw pc::Exit{4, "frame limit " + std::to_string(options_.maxFrames) + " reached"};
        }
        endedAtRetraceStart_ = false;
        while (next_ < keys_.size() && keys_[next_].frame <= frame) {
            Deliver(keys_[next_], pointer_);
            ++next_;
        }
    }

    // Any event still to come, even a mouse event, lets the wait go on; once none is left, no
    // further key can arrive from the script and the run ends with status 3.
    void OnKeyWait() override {
        if (next_ >= keys_.size()) {
            throw pc::Exit{3, "key script used up at frame " + std::to_string(pc::FrameCount()) +
                                  " while the program waits for a key"};
        }
    }

    // Nothing happens until the next key, capture or the frame limit: the frames before it
    // are run through at once.
    void OnKeyIdle() override {
        const uint64_t now = pc::FrameCount();
        if (next_ >= keys_.size()) return;
        // At least now + 1, so that the unsigned subtraction below cannot wrap when an event is
        // already due.
        uint64_t until = std::max(keys_[next_].frame, now + 1);
        auto capture = captureSet_.upper_bound(now);
        if (capture != captureSet_.end()) until = std::min(until, *capture);
        // The next multiple strictly after now: with captureEvery 20, now 10 gives 20 and now 20
        // gives 40.
        if (options_.captureEvery != 0) until = std::min(until, (now / options_.captureEvery + 1) * options_.captureEvery);
        if (options_.maxFrames != 0) until = std::min(until, std::max(options_.maxFrames, now + 1));
        // Stops one short of the target, so the target retrace is not among those skipped: now 10
        // and until 20 skip 9.
        if (until > now + 1) pc::SkipRetraces(until - now - 1);
    }

    // Takes the frame as the screen shows it now. A retrace captured twice (the closing
    // capture after the program ended) keeps the later picture.
    void Capture(uint64_t frame) {
        CapturedFrame shot{frame, pc::Scanout()};
        if (!options_.outDir.empty()) {
            // Room for the longest 64-bit number: 6 characters, 20 digits, 4 characters and the
            // terminator make 31.
            char name[32];
            std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frame));
            std::string path = (std::filesystem::path(options_.outDir) / name).string();
            std::string error;
            if (!hostpng::WritePicture(path, shot.picture, &error)) {
                throw pc::Exit{5, "cannot write frame " + std::to_string(frame) + ": " + error};
            }
        }
        if (options_.keepFrames) {
            // Comparing with the last entry is enough, as captures come in retrace order and the
            // closing one is last.
            if (!result_.captured.empty() && result_.captured.back().frame == frame) {
                result_.captured.back() = std::move(shot);
            } else {
                result_.captured.push_back(std::move(shot));
            }
        }
    }

    // The retrace whose start first shows the picture the run ended with: the retrace the run
    // ended at when it ended at a retrace start, otherwise the next one (the program may have
    // drawn since the last retrace start).
    uint64_t LastPictureFrame() const { return endedAtRetraceStart_ ? pc::FrameCount() : pc::FrameCount() + 1; }

private:
    bool endedAtRetraceStart_ = false;
    // These three are references, so the objects must outlive the host; in Run they are the
    // caller's options and locals declared before it.
    const Options& options_;
    const std::vector<ScriptKey>& keys_;
    Result& result_;
    // Sorted and free of duplicates, which lets OnKeyIdle find the next capture with upper_bound.
    std::set<uint64_t> captureSet_;
    // Index of the first event not yet delivered.
    size_t next_ = 0;
    hostcore::PointerFeed pointer_;
};

// Detaches the host however the block is left, even by an exception other than pc::Exit, so the
// machine does not keep a pointer to Run's local host.
struct HostGuard {
    ~HostGuard() { pc::SetHost(nullptr); }
};

}  // namespace

// Reads one token per turn of the loop and stamps each event with the current delivery point. The
// tests run from the most special form to the least, and a token no earlier test claims is looked
// up as a key name.
bool ParseKeyScript(const std::string& text, std::vector<ScriptKey>& keys, std::string& error) {
    keys.clear();
    uint64_t point = 1;
    int line = 1;
    size_t i = 0;
    const size_t n = text.size();
    // Returns false so that callers can return its result directly, and drops the events gathered
    // so far.
    auto fail = [&](int atLine, const std::string& why) {
        error = "key script line " + std::to_string(atLine) + ": " + why;
        keys.clear();
        return false;
    };
    auto typeChar = [&](unsigned char c, int atLine) {
        uint16_t code = hostkeys::TypedKey(c);
        if (code == 0) return fail(atLine, "cannot type the character " + Printable(std::string(1, static_cast<char>(c))));
        keys.push_back({point, code});
        return true;
    };
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Handled before the general whitespace test, which would accept a newline without
        // counting the line.
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        if (c == '#') {
            while (i < n && text[i] != '\n') ++i;
            continue;
        }
        // Quoted text may run over several lines; its errors about closing and typing name the
        // line it began on.
        const int tokenLine = line;
        if (c == '"') {
            ++i;
            std::string typed;
            bool closed = false;
            while (i < n) {
                char d = text[i];
                if (d == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (d == '\\') {
                    // A backslash as the very last character leaves `closed` false, so it is
                    // reported as unclosed text.
                    if (i + 1 >= n) break;
                    char e = text[i + 1];
                    if (e != '"' && e != '\\') {
                        return fail(line, std::string("unknown escape \\") + Printable(std::string(1, e)) +
                                              " in quoted text (only \\\" and \\\\)");
                    }
                    typed += e;
                    i += 2;
                    continue;
                }
                if (d == '\n') ++line;
                typed += d;
                ++i;
            }
            if (!closed) return fail(tokenLine, "quoted text is not closed");
            // Refuses "ab"c, where it would be unclear whether c belongs to the text.
            if (i < n && !std::isspace(static_cast<unsigned char>(text[i]))) {
                return fail(line, "quoted text must be followed by a space or the end of the line");
            }
            for (unsigned char t : typed) {
                if (!typeChar(t, tokenLine)) return false;
            }
            continue;
        }
        size_t start = i;
        while (i < n && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const std::string token = text.substr(start, i - start);
        // Must come before the '@' and '+' tests, so that a lone "+" is typed as itself and not
        // read as a missing number.
        if (token.size() == 1) {
            if (!typeChar(static_cast<unsigned char>(token[0]), tokenLine)) return false;
            continue;
        }
        if (token[0] == '@') {
            uint64_t v = 0;
            if (!ParseDecimal(token.substr(1), v) || v == 0) {
                return fail(tokenLine, "'" + Printable(token) + "': @ needs a retrace number from 1 to " +
                                           std::to_string(kMaxScriptFrame));
            }
            point = v;
            continue;
        }
        if (token[0] == '+') {
            uint64_t v = 0;
            // Both terms are at most kMaxScriptFrame, so the sum cannot wrap before it is
            // compared. "@10 +5" moves the point to 15, and a following "+5" to 20.
            if (!ParseDecimal(token.substr(1), v) || point + v > kMaxScriptFrame) {
                return fail(tokenLine, "'" + Printable(token) + "': + needs a number of retraces (the delivery point may not pass " +
                                           std::to_string(kMaxScriptFrame) + ")");
            }
            point += v;
            continue;
        }
        if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
            uint16_t code = 0;
            if (!ParseHex(token.substr(2), code)) {
                return fail(tokenLine, "'" + Printable(token) + "': a raw key code has 1 to 4 hex digits");
            }
            keys.push_back({point, code});
            continue;
        }
        std::string rest;
        if (EqualsIgnoringCase(token, "press") || EqualsIgnoringCase(token, "release")) {
            ScriptKey k{point, 0};
            k.event = EqualsIgnoringCase(token, "press") ? ScriptEvent::kPress : ScriptEvent::kRelease;
            keys.push_back(k);
            continue;
        }
        if (AfterPrefix(token, "mouse:", rest)) {
            const size_t comma = rest.find(',');
            ScriptKey k{point, 0};
            k.event = ScriptEvent::kMouseTo;
            // The missing comma is tested first, as the substr calls rely on its position.
            // "mouse:1,2,3" fails because the second part, "2,3", is not a number.
            if (comma == std::string::npos || !ParsePointerNumber(rest.substr(0, comma), k.x) ||
                !ParsePointerNumber(rest.substr(comma + 1), k.y)) {
                return fail(tokenLine, "'" + Printable(token) + "': mouse: needs X,Y, whole numbers from -1000000 to 1000000");
            }
            keys.push_back(k);
            continue;
        }
        if (AfterPrefix(token, "wheel:", rest)) {
            ScriptKey k{point, 0};
            k.event = ScriptEvent::kWheel;
            if (!ParsePointerNumber(rest, k.notches)) {
                return fail(tokenLine, "'" + Printable(token) + "': wheel: needs a whole number of notches from -1000000 to 1000000");
            }
            keys.push_back(k);
            continue;
        }
        uint16_t code = hostkeys::NamedKey(token);
        if (code == 0) {
            return fail(tokenLine, "unknown key '" + Printable(token) +
                                       "' (named keys: Enter Esc Up Down Left Right Home End PgUp PgDn Space "
                                       "Tab Backspace Ins Del F1-F10; the mouse: mouse:X,Y press release wheel:N; "
                                       "put text in quotes)");
        }
        keys.push_back({point, code});
    }
    // Clears a message left in the caller's string by an earlier failure.
    error.clear();
    return true;
}

void Deliver(const ScriptKey& event, hostcore::PointerFeed& feed) {
    switch (event.event) {
        case ScriptEvent::kKey: pc::PushKey(event.code); break;
        // The script's range of 1000000 lies within the feed's own clamp of 1 << 20 (1048576), so
        // positions pass through unchanged.
        case ScriptEvent::kMouseTo: feed.MoveTo(event.x, event.y); break;
        case ScriptEvent::kPress: feed.Left(true); break;
        case ScriptEvent::kRelease: feed.Left(false); break;
        case ScriptEvent::kWheel: feed.Wheel(event.notches); break;
    }
}

// The script and the output folder are dealt with before the machine is touched, so those failures
// return early without resetting it or calling `program`.
Result Run(const Options& options, const std::function<void()>& program) {
    Result result;
    std::vector<ScriptKey> keys;
    std::string error;
    if (!ParseKeyScript(options.keyScript, keys, error)) {
        result.status = 2;
        result.message = error;
        return result;
    }
    // "@9 a @3 b c" becomes b, c, a; a stable sort is needed to keep b before c within retrace 3.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const ScriptKey& a, const ScriptKey& b) { return a.frame < b.frame; });
    if (!options.outDir.empty()) {
        std::error_code ec;
        // The error_code form reports failure through `ec` instead of throwing, so it can become
        // status 5.
        std::filesystem::create_directories(options.outDir, ec);
        if (ec) {
            result.status = 5;
            result.message = "cannot create the output folder " + hostpaths::ForMessage(options.outDir) + ": " + ec.message();
            return result;
        }
    }

    pc::Reset();
    pc::SetDataRoot(options.dataRoot.empty() ? std::string(".") : options.dataRoot);
    pc::SetStdoutEcho(options.echoStdout);
    ScriptHost host(options, keys, result);
    {
        HostGuard guard;
        pc::SetHost(&host);
        try {
            program();
            result.status = 0;
        } catch (const pc::Exit& e) {
            result.status = e.status;
            result.message = e.message;
        }
    }
    // The host is detached by now, but Capture can still be called directly and takes the picture
    // as the program left it.
    if (options.captureLast) {
        try {
            host.Capture(host.LastPictureFrame());
        } catch (const pc::Exit& e) {
            // A failed closing capture sets the status only if the program returned normally;
            // otherwise the earlier reason for the end is kept.
            if (result.status == 0) {
                result.status = e.status;
                result.message = e.message;
            }
        }
    }
    result.frames = pc::FrameCount();
    result.stdoutText = pc::StdoutText();
    return result;
}

}  // namespace headless

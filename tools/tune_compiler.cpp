// Host tool: compiles a tune score (sound/title_tune.score) into the bytes of the stored tune format, as a list
// of byte literals for the program to include; with --stats it prints the figures the score is tuned to.
//
//   tune_compiler SCORE OUTPUT.inc     write the bytes (fails when the score misses one of its `expect` lines)
//   tune_compiler --stats SCORE        print the figures per section and in total, and every expectation missed
//
// The score language is described at the top of sound/title_tune.score. In short: four voices, and each step of
// 48 ms plays them in turn for 12 ms each (the melody, the chord's first and second voice, the bass); a voice
// that is silent leaves its 12 ms as a rest.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// These indexes run in the order the voices sound within a step, which is also the order tuneBytes
// writes them. parseChordLine reaches the second chord voice as kChordFirst + 1, so the two chord
// indexes must stay adjacent.
constexpr int kVoices = 4;
constexpr int kMelody = 0;
constexpr int kChordFirst = 1;
constexpr int kChordSecond = 2;
constexpr int kBass = 3;

// One past B (12), so a rest travels in the same field as a pitch and still carries an octave
// byte. It has to fit in four bits, because tuneBytes shifts it into the high half of a byte.
constexpr std::uint8_t kRestPitch = 13;
constexpr std::uint8_t kNoteMs = 12;
constexpr std::uint8_t kArticulation = 0;  // every note sounds for its whole length
// The header is this fill, two bytes of note count, two of kExtraWord and the spare bytes: 20 + 2
// + 2 + 12 = 36. The "bytes" figure in measured adds up the same parts, so a change of layout has
// to be made in both places.
constexpr std::size_t kFillSize = 20;
constexpr std::uint8_t kFillByte = 0xFF;
constexpr std::uint16_t kExtraWord = 1;
constexpr std::size_t kSpareSize = 12;
// The note count is stored in two bytes. With four notes a step that leaves room for 16383 steps,
// a little over 13 minutes at 48 ms each.
constexpr std::size_t kMaxNotes = 0xFFFF;

// Note lengths are counted in steps; the letters are the usual note values at a quarter of 12 steps.
constexpr int kDefaultSteps = 12;
const std::map<char, int> kNoteValues = {{'w', 48}, {'h', 24}, {'q', 12}, {'e', 6}, {'s', 3}};

// The defaulted comparison goes by octave first and pitch second, so tones sort from low to high.
// Figures relies on this: the first and last keys of its map are the lowest and highest tones.
// Swapping the two fields would break that.
struct Tone {
  std::uint8_t octave = 0;
  std::uint8_t pitch = 0;  // 1..12 C..B, or kRestPitch
  bool rest() const { return pitch == kRestPitch; }
  auto operator<=>(const Tone&) const = default;
};

// What a voice holds at one step before unisons are resolved.
struct Written {
  // The default kind makes a fresh Written a rest whose octave byte is 0, meaning the default of
  // its voice. Both parseEntry and the chord line's "r" use this.
  enum class Kind { note, rest, withMelody, withBass } kind = Kind::rest;
  Tone tone;  // for a note; for a rest the octave byte, 0 = the default of its voice
};

using Voice = std::vector<Written>;
using Step = std::array<Tone, kVoices>;

// The voices are filled one entry per step as the lines are read, and steps stays empty until the
// section's "end" line runs resolveSection. Tones are read from steps, since the voices can still
// hold references to the melody or bass.
struct Section {
  std::string name;
  int line = 0;
  std::array<std::uint8_t, kVoices> restOctaves{};
  std::array<Voice, kVoices> voices;
  // The length last given carries over to later notes of the same voice, across lines too, and
  // starts again at 12 steps in a new section. The chord voices share the entry of kChordFirst.
  std::array<int, kVoices> currentSteps{kDefaultSteps, kDefaultSteps, kDefaultSteps, kDefaultSteps};
  std::vector<Step> steps;  // after resolving
};

// An argument of -1 means none was written. For "lowest" and "highest" the value stays 0 and
// valueText, a note name, is what gets compared.
struct Expectation {
  std::string key;
  int argument = -1;
  long value = 0;
  std::string valueText;
  int line = 0;
};

// The form and formLines vectors run in parallel, so that a section name that isn't found can be
// reported at the line that asked for it. Chords are kept unresolved: an m or b in one takes on
// the melody or bass note of each step where the chord is played.
struct Score {
  std::string path;
  int meter = 48;
  std::array<std::uint8_t, kVoices> restOctaves{3, 3, 2, 2};
  std::map<std::string, std::array<Written, 2>> chords;
  std::vector<Section> sections;
  std::vector<std::string> form;
  std::vector<int> formLines;
  std::vector<Expectation> expectations;
};

// Ends the program with status 1, so callers need no error path after it. The calls to it come
// before writeInclude, which means a faulty score leaves an existing output file as it was.
[[noreturn]] void fail(const std::string& path, int line, const std::string& message) {
  std::cerr << path << ':' << line << ": " << message << '\n';
  std::exit(1);
}

// For (f2:e c3)*4 the tokens are "(", "f2:e", "c3", ")" and "*4". expandGroups depends on the
// repeat count arriving as a token of its own.
std::vector<std::string> splitTokens(const std::string& text) {
  // Parentheses stand on their own so that groups can be written tight: (f2:e c3)*4.
  std::string spaced;
  for (char c : text) {
    if (c == '(' || c == ')') {
      spaced += ' ';
      spaced += c;
      spaced += ' ';
    } else {
      spaced += c;
    }
  }
  std::istringstream in(spaced);
  std::vector<std::string> tokens;
  for (std::string t; in >> t;) tokens.push_back(t);
  return tokens;
}

std::optional<int> parseInt(const std::string& text) {
  // Six digits at most keeps the value under a million, so the sum below cannot overflow an int.
  // Signs are refused like any other character that is not a digit.
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Pitch codes of the natural notes.
int naturalPitch(char letter) {
  switch (letter) {
    case 'c': return 1;
    case 'd': return 3;
    case 'e': return 5;
    case 'f': return 6;
    case 'g': return 8;
    case 'a': return 10;
    case 'b': return 12;
    default: return 0;
  }
}

// "c5", "f#2", "bb4": letter, optional sharp or flat, octave as the player numbers it (A = 440 Hz in octave 3).
std::optional<Tone> parseTone(const std::string& text) {
  if (text.size() < 2) return std::nullopt;
  int pitch = naturalPitch(text[0]);
  // This has to come before the accidental is applied: here 0 means "not a note letter", while
  // further down 0 is a valid result for C flat.
  if (pitch == 0) return std::nullopt;
  std::size_t at = 1;
  // The length tells a flat from the note B: "bb4" has three characters and is B flat, "b4" has
  // two and is plain B.
  if (text.size() == 3 && (text[1] == '#' || text[1] == 'b')) {
    pitch += text[1] == '#' ? 1 : -1;
    at = 2;
  }
  if (text.size() != at + 1) return std::nullopt;
  int octave = text[at] - '0';
  if (octave < 0 || octave > 9) return std::nullopt;
  // B sharp and C flat cross into the next or previous octave.
  if (pitch == 13) {
    // For example b#3 comes to 12 + 1 = 13 and becomes c4, and cb4 comes to 1 - 1 = 0 and becomes
    // b3.
    pitch = 1;
    ++octave;
  } else if (pitch == 0) {
    pitch = 12;
    --octave;
  }
  // The range is checked after the crossing, so b#8 is refused and b#0 is accepted as c1. Keeping
  // octaves within 1 to 8 keeps the index into tonesByOctave in bounds and leaves 0 free to mean
  // "no octave written" for rests.
  if (octave < 1 || octave > 8) return std::nullopt;
  return Tone{static_cast<std::uint8_t>(octave), static_cast<std::uint8_t>(pitch)};
}

std::string toneName(Tone tone) {
  // Indexed by pitch code, with "r" at kRestPitch. Accidentals are named as sharps, so a bb4 in
  // the score is shown as a#4.
  static const char* const kNames[] = {"?", "c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b", "r"};
  return std::string(kNames[tone.pitch <= kRestPitch ? tone.pitch : 0]) + std::to_string(tone.octave);
}

// Length: terms joined by + or -, each a note value letter (a dot adds half) or a number of steps.
std::optional<int> parseLength(const std::string& text) {
  int total = 0;
  int sign = 1;
  std::size_t i = 0;
  if (text.empty()) return std::nullopt;
  // Each pass takes one term and the sign after it. "q.+e" gives 12 + 6 = 18, then 18 + 6 = 24
  // steps; "h-1" gives 23.
  while (i < text.size()) {
    int term = 0;
    if (auto found = kNoteValues.find(text[i]); found != kNoteValues.end()) {
      term = found->second;
      ++i;
      if (i < text.size() && text[i] == '.') {
        // The half is a whole-number division, so "s." is 3 + 1 = 4 steps.
        term += term / 2;
        ++i;
      }
    } else {
      std::size_t j = i;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
      // When no digit stands here the substring is empty and parseInt refuses it, which also
      // rejects unknown letters and a leading sign.
      auto number = parseInt(text.substr(i, j - i));
      if (!number) return std::nullopt;
      term = *number;
      i = j;
    }
    total += sign * term;
    if (i == text.size()) break;
    if (text[i] != '+' && text[i] != '-') return std::nullopt;
    sign = text[i] == '+' ? 1 : -1;
    ++i;
    // A sign must be followed by another term; without this check "q+" would leave the loop and
    // pass as 12.
    if (i == text.size()) return std::nullopt;
  }
  // Subtraction can reach zero or less, as in "e-q" with 6 - 12. Callers cast the length to an
  // unsigned count of entries, so it must be positive.
  if (total <= 0) return std::nullopt;
  return total;
}

// Expands groups "( ... ) *N" in place.
std::vector<std::string> expandGroups(const std::vector<std::string>& tokens, std::size_t& at, bool nested,
                                      const std::string& path, int line) {
  // The position is shared with the recursive calls: an inner call returns with it just past its
  // own ')', where the outer call looks for a repeat count. Counts of nested groups multiply, so
  // ((c4)*2 d4)*3 gives nine tokens.
  std::vector<std::string> out;
  while (at < tokens.size()) {
    const std::string& t = tokens[at++];
    if (t == "(") {
      std::vector<std::string> inner = expandGroups(tokens, at, true, path, line);
      int times = 1;
      if (at < tokens.size() && tokens[at].size() > 1 && tokens[at][0] == '*') {
        auto n = parseInt(tokens[at].substr(1));
        if (!n || *n < 1) fail(path, line, "bad repeat count " + tokens[at]);
        times = *n;
        ++at;
      }
      // The repeats are copies of the text, and lengths are worked out afterwards. With 12 steps
      // current, (c4 d4:e)*2 therefore lasts 12, 6, 6 and 6 steps, because the second c4 inherits
      // the length of the d4 before it.
      for (int k = 0; k < times; ++k) out.insert(out.end(), inner.begin(), inner.end());
    } else if (t == ")") {
      if (!nested) fail(path, line, "')' without '('");
      return out;
    } else {
      out.push_back(t);
    }
  }
  // Each score line is expanded by itself, so a group has to close on the line where it opens.
  if (nested) fail(path, line, "'(' without ')'");
  return out;
}

// Splits "name:length" and updates the voice's current length when one is given.
std::string splitLength(const std::string& token, int& steps, const std::string& path, int line) {
  const auto colon = token.find(':');
  if (colon == std::string::npos) return token;
  auto length = parseLength(token.substr(colon + 1));
  if (!length) fail(path, line, "bad length in " + token);
  // The reference is to the voice's entry in currentSteps, which is how a length stays in force
  // for the tokens that follow.
  steps = *length;
  return token.substr(0, colon);
}

// Who may double whom: a chord voice either the melody or the bass, the bass the melody.
enum class Unisons { none, melody, melodyAndBass };

// A voice entry: a note, a rest (r, or r4 with its octave byte), m for the melody's note in unison, or b for the
// bass's.
Written parseEntry(const std::string& text, Unisons unisons, const std::string& path, int line) {
  Written entry;
  if (text == "r") return entry;
  if (text.size() == 2 && text[0] == 'r') {
    const int octave = text[1] - '0';
    if (octave < 1 || octave > 8) fail(path, line, "bad rest octave in " + text);
    entry.tone.octave = static_cast<std::uint8_t>(octave);
    return entry;
  }
  // A lone "b" cannot be mistaken for the note B, since a note needs its octave digit.
  if (text == "m" || text == "b") {
    const bool bass = text == "b";
    // These limits match the order in which resolveSection fills a step: melody, bass, chords. A
    // voice may refer only to one resolved before it; loosening the rule without changing that
    // order would copy a tone not yet set.
    if (unisons == Unisons::none || (bass && unisons != Unisons::melodyAndBass)) {
      fail(path, line, "only a chord voice may double the bass, and the melody doubles no one");
    }
    entry.kind = bass ? Written::Kind::withBass : Written::Kind::withMelody;
    return entry;
  }
  auto tone = parseTone(text);
  if (!tone) fail(path, line, "not a note: " + text);
  entry.kind = Written::Kind::note;
  entry.tone = *tone;
  return entry;
}

void checkBar(const Score& score, const Voice& voice, const std::string& what, int line) {
  // The count runs from the start of the section, not from the previous '|'. With a meter of 48, a
  // bar line after 60 steps is reported as 12 steps into a bar, while one after 96 passes.
  // parseScore refuses a meter below 1, so the divisor is not zero.
  if (voice.size() % static_cast<std::size_t>(score.meter) != 0) {
    fail(score.path, line,
         what + " is " + std::to_string(voice.size() % static_cast<std::size_t>(score.meter)) +
             " steps into a bar at '|'");
  }
}

void parseVoiceLine(Score& score, Section& section, int voice, const std::vector<std::string>& raw, int line) {
  std::size_t at = 0;
  const std::vector<std::string> tokens = expandGroups(raw, at, false, score.path, line);
  for (const std::string& token : tokens) {
    if (token == "|") {
      checkBar(score, section.voices[voice], voice == kMelody ? "the melody" : "the bass", line);
      continue;
    }
    int& steps = section.currentSteps[voice];
    const std::string name = splitLength(token, steps, score.path, line);
    const Written entry = parseEntry(name, voice == kMelody ? Unisons::none : Unisons::melody, score.path, line);
    // A length becomes that many copies of the entry, one per step, so c4:q adds 12. Entries are
    // appended, which lets several lines of the same voice continue one another within a section.
    section.voices[voice].insert(section.voices[voice].end(), static_cast<std::size_t>(steps), entry);
  }
}

void parseChordLine(Score& score, Section& section, const std::vector<std::string>& raw, int line) {
  std::size_t at = 0;
  const std::vector<std::string> tokens = expandGroups(raw, at, false, score.path, line);
  for (const std::string& token : tokens) {
    if (token == "|") {
      // Checking the first chord voice is enough, because the loop below lengthens both by the
      // same number of steps.
      checkBar(score, section.voices[kChordFirst], "the chords", line);
      continue;
    }
    int& steps = section.currentSteps[kChordFirst];
    const std::string name = splitLength(token, steps, score.path, line);
    std::array<Written, 2> voicing;
    // A single r silences both chord voices. A slash writes the two voices directly, as in
    // e4/g4:h, and any other name is looked up among the chords.
    if (name == "r") {
      voicing = {Written{}, Written{}};
    } else if (const auto slash = name.find('/'); slash != std::string::npos) {
      voicing = {parseEntry(name.substr(0, slash), Unisons::melodyAndBass, score.path, line),
                 parseEntry(name.substr(slash + 1), Unisons::melodyAndBass, score.path, line)};
    } else {
      // The lookup happens while the line is read, so a chord must be defined above its first use.
      // The voicing is copied: defining the name again changes later lines and leaves earlier ones
      // alone.
      const auto found = score.chords.find(name);
      if (found == score.chords.end()) fail(score.path, line, "no chord named " + name);
      voicing = found->second;
    }
    for (int k = 0; k < 2; ++k) {
      section.voices[kChordFirst + k].insert(section.voices[kChordFirst + k].end(), static_cast<std::size_t>(steps),
                                             voicing[static_cast<std::size_t>(k)]);
    }
  }
}

std::array<std::uint8_t, kVoices> parseRestOctaves(const Score& score, const std::vector<std::string>& tokens,
                                                   int line) {
  // The tokens still include the word "rests" itself, hence one more than the number of voices.
  // The octaves follow in voice order.
  if (tokens.size() != 1 + kVoices) fail(score.path, line, "rests wants four octave bytes");
  std::array<std::uint8_t, kVoices> octaves{};
  for (int v = 0; v < kVoices; ++v) {
    auto n = parseInt(tokens[static_cast<std::size_t>(v) + 1]);
    if (!n || *n < 1 || *n > 8) fail(score.path, line, "bad rest octave " + tokens[static_cast<std::size_t>(v) + 1]);
    octaves[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(*n);
  }
  return octaves;
}

void resolveSection(const Score& score, Section& section) {
  // The melody sets the section's length and the other voices must match it exactly, since the
  // loop below reads the same step from all four. A section without a bass or chord line fails
  // here unless its melody is empty too; silence has to be written as rests.
  const std::size_t length = section.voices[kMelody].size();
  for (int v = 1; v < kVoices; ++v) {
    if (section.voices[v].size() != length) {
      fail(score.path, section.line,
           "section " + section.name + ": the melody has " + std::to_string(length) + " steps, the " +
               (v == kBass ? std::string("bass ") : std::string("chords ")) + std::to_string(section.voices[v].size()));
    }
  }
  section.steps.resize(length);
  // The melody first, then the bass (which may double it), then the harmony (which may double either).
  for (std::size_t s = 0; s < length; ++s) {
    for (const int v : {kMelody, kBass, kChordFirst, kChordSecond}) {
      const Written& written = section.voices[v][s];
      Tone tone = written.tone;
      // Unisons are looked up step by step, so a long m follows the melody through its changes of
      // note.
      if (written.kind == Written::Kind::withMelody) tone = section.steps[s][kMelody];
      if (written.kind == Written::Kind::withBass) tone = section.steps[s][kBass];
      // A rest keeps the octave byte written with it, else the default of the voice it stands in.
      if (written.kind == Written::Kind::rest || tone.rest()) {
        // A voice that doubles a rest takes its own default octave byte, not the one it doubles.
        // If the melody has r5 and the section's rests are 3 3 2 2, the melody keeps 5 and a first
        // chord voice with m gets 3.
        const std::uint8_t own = written.kind == Written::Kind::rest ? written.tone.octave : 0;
        tone = Tone{own != 0 ? own : section.restOctaves[static_cast<std::size_t>(v)], kRestPitch};
      }
      section.steps[s][static_cast<std::size_t>(v)] = tone;
    }
  }
}

// Reads the score in one pass, with two sets of words: those allowed inside an open section and
// those allowed outside. Chords, meter and default rests take effect from their line onward, while
// form and expect are collected and checked later, so they may stand above the sections they
// concern.
Score parseScore(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "tune_compiler: cannot read " << path << '\n';
    std::exit(1);
  }
  Score score;
  score.path = path;
  Section* open = nullptr;
  int lineNumber = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNumber;
    // A comment starts at a '#' that does not follow a note letter (c#4 is C sharp).
    for (std::size_t k = 0; k < line.size(); ++k) {
      if (line[k] == '#' && (k == 0 || line[k - 1] == ' ' || line[k - 1] == '\t')) {
        line.erase(k);
        break;
      }
    }
    std::vector<std::string> tokens = splitTokens(line);
    if (tokens.empty()) continue;
    const std::string& word = tokens[0];
    if (open != nullptr) {
      const std::vector<std::string> rest(tokens.begin() + 1, tokens.end());
      if (word == "end") {
        resolveSection(score, *open);
        open = nullptr;
      } else if (word == "melody:") {
        parseVoiceLine(score, *open, kMelody, rest, lineNumber);
      } else if (word == "bass:") {
        parseVoiceLine(score, *open, kBass, rest, lineNumber);
      } else if (word == "chords:") {
        parseChordLine(score, *open, rest, lineNumber);
      } else if (word == "rests") {
        // The octaves are applied when the section ends, so this line governs the whole section
        // wherever it stands in it.
        open->restOctaves = parseRestOctaves(score, tokens, lineNumber);
      } else {
        fail(path, lineNumber, "in a section, expected melody:, chords:, bass:, rests or end, not " + word);
      }
      continue;
    }
    if (word == "meter") {
      auto n = tokens.size() == 2 ? parseInt(tokens[1]) : std::nullopt;
      if (!n || *n < 1) fail(path, lineNumber, "meter wants a number of steps");
      score.meter = *n;
    } else if (word == "rests") {
      score.restOctaves = parseRestOctaves(score, tokens, lineNumber);
    } else if (word == "chord") {
      if (tokens.size() != 5 || tokens[2] != "=") fail(path, lineNumber, "write: chord NAME = NOTE NOTE");
      // parseChordLine and splitLength give these forms a meaning of their own, so a chord with
      // such a name could not be called up.
      if (tokens[1].find_first_of("/:") != std::string::npos || tokens[1] == "r") {
        fail(path, lineNumber, "a chord name cannot be r or hold '/' or ':'");
      }
      score.chords[tokens[1]] = {parseEntry(tokens[3], Unisons::melodyAndBass, path, lineNumber),
                                 parseEntry(tokens[4], Unisons::melodyAndBass, path, lineNumber)};
    } else if (word == "section") {
      if (tokens.size() != 2) fail(path, lineNumber, "write: section NAME");
      for (const Section& s : score.sections) {
        if (s.name == tokens[1]) fail(path, lineNumber, "section " + tokens[1] + " is already written");
      }
      // This points into a vector that may move its elements when it grows. The pointer stays
      // valid because "section" is not accepted while a section is open, so nothing is added until
      // "end" has cleared it.
      open = &score.sections.emplace_back();
      open->name = tokens[1];
      open->line = lineNumber;
      // A copy of the defaults as they stand now; a later "rests" line outside the section does
      // not reach back to it.
      open->restOctaves = score.restOctaves;
    } else if (word == "form") {
      for (std::size_t k = 1; k < tokens.size(); ++k) {
        // Names are added across several form lines, and a name may recur to play its section
        // again. Whether the section exists is left to findSection.
        score.form.push_back(tokens[k]);
        score.formLines.push_back(lineNumber);
      }
    } else if (word == "expect") {
      Expectation e;
      e.line = lineNumber;
      if (tokens.size() < 3) fail(path, lineNumber, "write: expect KEY [ARGUMENT] VALUE");
      e.key = tokens[1];
      e.valueText = tokens.back();
      if (tokens.size() == 4) {
        auto a = parseInt(tokens[2]);
        if (!a) fail(path, lineNumber, "bad argument " + tokens[2]);
        e.argument = *a;
      } else if (tokens.size() != 3) {
        fail(path, lineNumber, "write: expect KEY [ARGUMENT] VALUE");
      }
      // These two keys take a note name; the others take a whole number. The key itself is not
      // checked here: an unknown one is reported by checkExpectations.
      if (e.key != "lowest" && e.key != "highest") {
        auto v = parseInt(e.valueText);
        if (!v) fail(path, lineNumber, "bad value " + e.valueText);
        e.value = *v;
      } else if (!parseTone(e.valueText)) {
        fail(path, lineNumber, "not a note: " + e.valueText);
      }
      score.expectations.push_back(e);
    } else {
      fail(path, lineNumber, "unknown word " + word);
    }
  }
  if (open != nullptr) fail(path, open->line, "section " + open->name + " has no end");
  if (score.form.empty()) fail(path, lineNumber, "no form line says which sections to play");
  return score;
}

const Section& findSection(const Score& score, std::size_t formIndex) {
  for (const Section& s : score.sections) {
    if (s.name == score.form[formIndex]) return s;
  }
  fail(score.path, score.formLines[formIndex], "no section named " + score.form[formIndex]);
}

// ---- figures ----

struct Figures {
  long steps = 0;
  long tones = 0;
  long rests = 0;
  // A step can hold from 0 to 4 different tones, which takes five counters.
  std::array<long, kVoices + 1> stepsByDifferentTones{};  // index = different tones in the step
  std::array<long, 9> tonesByOctave{};
  std::map<Tone, long> toneUses;
  std::set<int> pitchCodes;
  // Both limits start outside the valid octaves 1 to 8, so the first rest replaces them. With no
  // rests at all they remain 9 and 0.
  int lowestRestOctave = 9;
  int highestRestOctave = 0;

  void add(const Step& step) {
    ++steps;
    // The set counts a unison once. A step of c4, c4, e4 and a rest adds 3 tones and 1 rest, and
    // counts as a step with 2 different tones.
    std::set<Tone> different;
    for (const Tone& t : step) {
      if (t.rest()) {
        ++rests;
        lowestRestOctave = std::min<int>(lowestRestOctave, t.octave);
        highestRestOctave = std::max<int>(highestRestOctave, t.octave);
      } else {
        ++tones;
        ++tonesByOctave[t.octave];
        ++toneUses[t];
        pitchCodes.insert(t.pitch);
        different.insert(t);
      }
    }
    ++stepsByDifferentTones[different.size()];
  }
};

// Looks up the figure an expectation names and puts its printable form in shown. No value means
// that the key or its argument matched nothing. For "lowest" and "highest" the result is not a
// figure but 0 for a match and 1 for a miss, so callers must treat those keys apart.
std::optional<long> measured(const Figures& f, const Expectation& e, std::string& shown) {
  auto number = [&](long v) -> std::optional<long> {
    shown = std::to_string(v);
    return v;
  };
  if (e.key == "notes") return number(f.steps * kVoices);
  // Sixteen bytes a step after the 36 of the header: 100 steps make 1636 bytes.
  if (e.key == "bytes") return number(static_cast<long>(kFillSize + 4 + kSpareSize) + f.steps * kVoices * 4);
  if (e.key == "tones") return number(f.tones);
  if (e.key == "rests") return number(f.rests);
  if (e.key == "distinct") return number(static_cast<long>(f.toneUses.size()));
  if (e.key == "pitches") return number(static_cast<long>(f.pitchCodes.size()));
  if (e.key == "octave" && e.argument >= 0 && e.argument <= 8) return number(f.tonesByOctave[e.argument]);
  if (e.key == "steps" && e.argument >= 0 && e.argument <= kVoices) {
    return number(f.stepsByDifferentTones[e.argument]);
  }
  if (e.key == "rest-octave-low") return number(f.lowestRestOctave);
  if (e.key == "rest-octave-high") return number(f.highestRestOctave);
  if (e.key == "lowest" || e.key == "highest") {
    if (f.toneUses.empty()) return std::nullopt;
    const Tone t = e.key == "lowest" ? f.toneUses.begin()->first : f.toneUses.rbegin()->first;
    shown = toneName(t);
    return shown == e.valueText ? 0 : 1;
  }
  return std::nullopt;
}

// Prints each expectation missed; returns how many.
int checkExpectations(const Score& score, const Figures& total, std::ostream& out) {
  // The stream is the caller's choice: --stats lists misses with its figures on standard output,
  // while a normal run sends them to standard error and then refuses to write.
  int missed = 0;
  for (const Expectation& e : score.expectations) {
    std::string shown;
    const std::optional<long> got = measured(total, e, shown);
    if (!got) fail(score.path, e.line, "unknown expectation " + e.key);
    const bool named = e.key == "lowest" || e.key == "highest";
    const bool ok = named ? *got == 0 : *got == e.value;
    if (ok) continue;
    ++missed;
    out << score.path << ':' << e.line << ": expect " << e.key;
    if (e.argument >= 0) out << ' ' << e.argument;
    out << ' ' << e.valueText << ", the score gives " << shown;
    if (!named) {
      const long off = *got - e.value;
      // A negative difference brings its own sign, so just the plus has to be added.
      out << " (" << (off > 0 ? "+" : "") << off << ')';
    }
    out << '\n';
  }
  return missed;
}

void printRow(std::ostream& out, const std::string& name, const Figures& f) {
  char buffer[200];
  // The octave columns cover 2 to 7. Tones in octaves 1 and 8 are included in the tones column but
  // have no column of their own.
  std::snprintf(buffer, sizeof buffer, "%-10s %5ld %5ld %5ld %5ld %5ld %5ld %6ld %5ld   %4ld %4ld %4ld %4ld %4ld %4ld",
                name.c_str(), f.steps, f.stepsByDifferentTones[4], f.stepsByDifferentTones[3],
                f.stepsByDifferentTones[2], f.stepsByDifferentTones[1], f.stepsByDifferentTones[0], f.tones, f.rests,
                f.tonesByOctave[2], f.tonesByOctave[3], f.tonesByOctave[4], f.tonesByOctave[5], f.tonesByOctave[6],
                f.tonesByOctave[7]);
  out << buffer << '\n';
}

void printStats(const Score& score, const Figures& total, const std::vector<std::pair<std::string, Figures>>& rows) {
  std::ostream& out = std::cout;
  out << "                 steps sounding different tones             tones per octave\n"
      << "section    steps  four three  two   one  none  tones rests     o2   o3   o4   o5   o6   o7\n";
  // There is one row for each entry of the form, so a section played twice appears twice and
  // counts twice in the total.
  for (const auto& [name, f] : rows) printRow(out, name, f);
  printRow(out, "total", total);
  out << "notes " << total.steps * kVoices << ", " << total.steps * kVoices * kNoteMs << " ms; pitch codes used "
      << total.pitchCodes.size() << "; different tones " << total.toneUses.size();
  if (!total.toneUses.empty()) {
    const Tone low = total.toneUses.begin()->first;
    const Tone high = total.toneUses.rbegin()->first;
    out << " from " << toneName(low) << " to " << toneName(high) << "; unused in between:";
    for (Tone t = low; t <= high;) {
      if (!total.toneUses.contains(t)) out << ' ' << toneName(t);
      // Stepping past B wraps to C of the next octave before the pitch can become kRestPitch, so
      // the walk visits each semitone from the lowest tone to the highest.
      if (++t.pitch > 12) {
        t.pitch = 1;
        ++t.octave;
      }
    }
  }
  out << "\nrest octave bytes " << total.lowestRestOctave << " to " << total.highestRestOctave << '\n';
  out << "tone uses:";
  for (const auto& [t, n] : total.toneUses) out << ' ' << toneName(t) << '=' << n;
  out << '\n';
  if (checkExpectations(score, total, out) == 0) out << "every expectation is met\n";
}

// ---- bytes ----

std::vector<std::uint8_t> tuneBytes(const std::vector<Step>& steps) {
  const std::size_t notes = steps.size() * kVoices;
  std::vector<std::uint8_t> bytes(kFillSize, kFillByte);
  // The count goes low byte first: 300 notes are 0x012C, stored as 2C 01.
  bytes.push_back(static_cast<std::uint8_t>(notes & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(notes >> 8));
  bytes.push_back(static_cast<std::uint8_t>(kExtraWord & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(kExtraWord >> 8));
  bytes.insert(bytes.end(), kSpareSize, 0x00);
  for (const Step& step : steps) {
    for (const Tone& t : step) {
      bytes.push_back(t.octave);
      // The pitch code fills the high four bits and the articulation the low four. The note a3 is
      // stored as 03 A0 0C 00, and a rest with octave byte 3 as 03 D0 0C 00.
      bytes.push_back(static_cast<std::uint8_t>((t.pitch << 4) | kArticulation));
      bytes.push_back(kNoteMs);
      bytes.push_back(0x00);
    }
  }
  return bytes;
}

void writeInclude(const std::string& path, const std::string& scorePath, const std::vector<std::uint8_t>& bytes) {
  std::ostringstream text;
  text << "// Generated by tune_compiler from " << std::filesystem::path(scorePath).filename().string()
       << "; change the score, not this file.\n";
  char buffer[8];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, "0x%02X,", bytes[i]);
    // Sixteen literals to a line, with a newline after the last one as well. Each literal keeps
    // its comma, which a C++ initializer list allows at its end.
    text << buffer << ((i % 16 == 15 || i + 1 == bytes.size()) ? '\n' : ' ');
  }
  // The text goes to a neighbouring file first and is renamed into place when complete, so a
  // failed write does not leave a half-written include under the real name.
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text.str();
    // Flushing brings a write error to light before the rename, and the end of this block closes
    // the file before it is renamed.
    if (!out.flush()) {
      std::cerr << "tune_compiler: cannot write " << temporary << '\n';
      std::exit(1);
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::cerr << "tune_compiler: cannot write " << path << '\n';
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool stats = !args.empty() && args[0] == "--stats";
  // Both forms of the command take exactly two arguments. Wrong usage returns 2, while a faulty
  // score or a failed write ends with 1.
  if (args.size() != 2) {
    std::cerr << "usage: tune_compiler SCORE OUTPUT.inc | tune_compiler --stats SCORE\n";
    return 2;
  }
  const std::string scorePath = stats ? args[1] : args[0];
  const Score score = parseScore(scorePath);

  std::vector<Step> steps;
  Figures total;
  std::vector<std::pair<std::string, Figures>> rows;
  for (std::size_t k = 0; k < score.form.size(); ++k) {
    const Section& section = findSection(score, k);
    Figures f;
    for (const Step& step : section.steps) {
      f.add(step);
      total.add(step);
    }
    // Sections are joined in the order of the form, and this sequence is what tuneBytes stores.
    // The totals are gathered over the same steps, so the expectations describe the whole tune as
    // played.
    steps.insert(steps.end(), section.steps.begin(), section.steps.end());
    rows.emplace_back(section.name, f);
  }
  // Checked before either mode goes on, because tuneBytes would drop the upper bits of a larger
  // count.
  if (steps.size() * kVoices > kMaxNotes) fail(scorePath, score.formLines.back(), "more notes than a tune can hold");

  if (stats) {
    printStats(score, total, rows);
    return 0;
  }
  // The expectations are checked before anything is written, so a miss leaves the previous output
  // in place and the status of 1 can stop a build.
  if (checkExpectations(score, total, std::cerr) != 0) {
    std::cerr << "tune_compiler: the score misses its expectations (tune_compiler --stats " << scorePath
              << " shows its figures)\n";
    return 1;
  }
  writeInclude(args[1], scorePath, tuneBytes(steps));
  return 0;
}

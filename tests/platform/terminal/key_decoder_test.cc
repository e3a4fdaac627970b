#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tresk {
namespace {

using key::function;

KeyEvent shift_function(int n) {
  return key::function(n, true);
}
KeyEvent c(char character) {
  return key::character(character);
}

const KeyEvent kUp = key::of(Key::Up);
const KeyEvent kDown = key::of(Key::Down);
const KeyEvent kLeft = key::of(Key::Left);
const KeyEvent kRight = key::of(Key::Right);
const KeyEvent kHome = key::of(Key::Home);
const KeyEvent kEnd = key::of(Key::End);
const KeyEvent kPageUp = key::of(Key::PageUp);
const KeyEvent kPageDown = key::of(Key::PageDown);
const KeyEvent kInsert = key::of(Key::Insert);
const KeyEvent kDelete = key::of(Key::Delete);
const KeyEvent kShiftTab = key::kShiftTab;
const KeyEvent kEsc = key::kEsc;
const KeyEvent kEnter = key::kEnter;

std::vector<KeyEvent> keys_of(KeyDecoder& decoder) {
  std::vector<KeyEvent> out;
  while (auto key = decoder.next()) out.push_back(*key);
  return out;
}

// The keys for `bytes` fed in one piece, once the escape wait has passed.
std::vector<KeyEvent> decode(std::string_view term, std::string_view bytes) {
  KeyDecoder decoder(term);
  decoder.feed(bytes);
  decoder.timed_out();
  return keys_of(decoder);
}

struct Case {
  const char* term;
  std::string bytes;
  std::vector<KeyEvent> keys;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.term << ' ';
  for (const unsigned char b : c.bytes) {
    if (b >= 0x20 && b < 0x7F) {
      *os << b;
    } else {
      *os << "\\x" << std::hex << static_cast<int>(b) << std::dec;
    }
  }
}

class Sequences : public ::testing::TestWithParam<Case> {};

TEST_P(Sequences, DecodeWholeAndByteByByte) {
  const Case& c = GetParam();
  EXPECT_EQ(decode(c.term, c.bytes), c.keys);

  // The same bytes one read at a time, as a slow link delivers them: nothing comes out early
  // and nothing is lost.
  KeyDecoder decoder(c.term);
  std::vector<KeyEvent> got;
  for (const char byte : c.bytes) {
    decoder.feed(std::string_view(&byte, 1));
    for (auto& key : keys_of(decoder)) got.push_back(key);
  }
  decoder.timed_out();
  for (auto& key : keys_of(decoder)) got.push_back(key);
  EXPECT_EQ(got, c.keys);
}

// What each family of terminals sends for the keys the programs use.
INSTANTIATE_TEST_SUITE_P(
    Xterm, Sequences,
    ::testing::Values(
        Case{"xterm-256color", "\x1b[A\x1b[B\x1b[C\x1b[D", {kUp, kDown, kRight, kLeft}},
        Case{"xterm-256color", "\x1bOA\x1bOD", {kUp, kLeft}},  // cursor keys in application mode
        Case{"xterm-256color", "\x1b[H\x1b[F\x1bOH\x1bOF", {kHome, kEnd, kHome, kEnd}},
        Case{"xterm-256color",
             "\x1b[5~\x1b[6~\x1b[2~\x1b[3~",
             {kPageUp, kPageDown, kInsert, kDelete}},
        Case{"xterm-256color",
             "\x1bOP\x1bOQ\x1bOR\x1bOS",
             {function(1), function(2), function(3), function(4)}},
        Case{"xterm-256color",
             "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
             {function(5), function(6), function(7), function(8), function(9), function(10)}},
        Case{"xterm-256color",
             "\x1b[1;2P\x1b[1;2Q\x1b[1;2R\x1b[1;2S",
             {shift_function(1), shift_function(2), shift_function(3), shift_function(4)}},
        Case{"xterm-256color", "\x1b[15;2~\x1b[21;2~", {shift_function(5), shift_function(10)}},
        // Alt-Shift and Meta-Shift F1 are Shift-F1; Ctrl-F1 and Ctrl-Up are plain.
        Case{"xterm-256color",
             "\x1b[1;4P\x1b[1;10P\x1b[1;5P\x1b[1;5A\x1b[1;2H",
             {shift_function(1), shift_function(1), function(1), kUp, kHome}},
        Case{"xterm-256color", "\x1b[Z", {kShiftTab}},
        // Alt-1 with modifyOtherKeys, and in the fixed CSI u form.
        Case{"xterm-256color",
             "\x1b[27;3;49~\x1b[49;3u\x1b[33;4u\x1b[97;5u",
             {function(1), function(1), shift_function(1), c('\x01')}}));

INSTANTIATE_TEST_SUITE_P(Konsole, Sequences,
                         ::testing::Values(Case{"xterm-256color",
                                                "\x1bO2P\x1bO2S",
                                                {shift_function(1), shift_function(4)}},
                                           Case{"konsole", "\x1bOH\x1bOF", {kHome, kEnd}}));

INSTANTIATE_TEST_SUITE_P(
    Rxvt, Sequences,
    ::testing::Values(
        Case{"rxvt-unicode-256color",
             "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
             {function(1), function(2), function(3), function(4)}},
        Case{"rxvt-unicode-256color", "\x1b[7~\x1b[8~", {kHome, kEnd}},
        Case{"rxvt-unicode-256color",
             "\x1b[23~\x1b[24~\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~",
             {shift_function(1), shift_function(2), shift_function(3), shift_function(4),
              shift_function(5), shift_function(6), shift_function(7), shift_function(8),
              shift_function(9), shift_function(10)}},
        // Shift-Home ends with '$', which must not swallow the key after it.
        Case{"rxvt-unicode-256color", "\x1b[7$x", {kHome, c('x')}},
        Case{"rxvt", "\x1b[a\x1bOb", {kUp, kDown}},  // Shift-Up, Ctrl-Down
        // Alt-Up arrives with an Esc in front.
        Case{"rxvt", "\x1b\x1b[A", {kUp}}));

INSTANTIATE_TEST_SUITE_P(
    LinuxConsole, Sequences,
    ::testing::Values(Case{"linux",
                           "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
                           {function(1), function(2), function(3), function(4), function(5)}},
                      Case{"linux", "\x1b[1~\x1b[4~\x1b[17~", {kHome, kEnd, function(6)}},
                      Case{"linux",
                           "\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~",
                           {shift_function(1), shift_function(2), shift_function(3),
                            shift_function(4), shift_function(5), shift_function(6),
                            shift_function(7), shift_function(8)}},
                      // screen names the outer console in its TERM.
                      Case{"screen.linux", "\x1b[25~", {shift_function(1)}}));

INSTANTIATE_TEST_SUITE_P(
    ScreenAndTmux, Sequences,
    ::testing::Values(
        Case{"screen-256color", "\x1b[1~\x1b[4~\x1bOP", {kHome, kEnd, function(1)}},
        Case{"tmux-256color", "\x1b[1;2P\x1b[15;2~", {shift_function(1), shift_function(5)}}));

// F11 and F12 wherever the terminal tells them from Shift-F1 and Shift-F2 (xterm sends those
// as ESC [ 1 ; 2 P). PuTTY calls itself xterm and, by default, sends Shift-F1 and Shift-F2 as
// F11 and F12, and Shift-F3 on as the codes after them.
INSTANTIATE_TEST_SUITE_P(
    FunctionKeysElevenAndTwelve, Sequences,
    ::testing::Values(Case{"xterm", "\x1b[23~\x1b[24~", {function(11), function(12)}},
                      Case{"tmux-256color", "\x1b[23~\x1b[24~", {function(11), function(12)}},
                      Case{"screen", "\x1b[23~\x1b[24~", {function(11), function(12)}},
                      Case{"linux", "\x1b[23~\x1b[24~", {function(11), function(12)}},
                      Case{"xterm", "\x1b[11~\x1b[34~", {function(1), shift_function(10)}},
                      Case{"putty", "\x1b[25~", {shift_function(3)}}));

INSTANTIATE_TEST_SUITE_P(
    AltKeys, Sequences,
    ::testing::Values(Case{"xterm",
                           "\x1b"
                           "1\x1b"
                           "2\x1b"
                           "0",
                           {function(1), function(2), function(10)}},
                      Case{"xterm",
                           "\x1b!\x1b@\x1b)",
                           {shift_function(1), shift_function(2), shift_function(10)}},
                      // Alt with a letter, in the case typed, and in the CSI u form.
                      Case{"xterm", "\x1bh\x1bH", {key::alt('h'), key::alt('H')}},
                      Case{"xterm", "\x1b[104;3u\x1b[104;4u", {key::alt('h'), key::alt('H')}},
                      // Alt with another key, or Esc and such a key typed hard after it.
                      Case{"xterm", "\x1b.", {kEsc, c('.')}},
                      Case{"xterm", "\x1b\r", {kEsc, kEnter}}));

INSTANTIATE_TEST_SUITE_P(
    SingleBytes, Sequences,
    ::testing::Values(Case{"xterm", "a\tZ ~", {c('a'), key::kTab, c('Z'), c(' '), c('~')}},
                      Case{"xterm", "\x7f\x08", {key::kBackspace, key::kBackspace}},
                      // CR or LF is Enter; the LF of a CR LF pair is not a second one.
                      Case{"xterm", "\r\n\n\r\r", {kEnter, kEnter, kEnter, kEnter}},
                      Case{"xterm", "\x01\x13\x1a", {c('\x01'), c('\x13'), c('\x1a')}},
                      Case{"xterm", std::string("\r\0x", 3), {kEnter, c('x')}}));

INSTANTIATE_TEST_SUITE_P(
    TypedUtf8, Sequences,
    ::testing::Values(
        Case{"xterm", "\xc3\xa9\xc3\xbc\xc3\xb1", {c('\x82'), c('\x81'), c('\xa4')}},  // é ü ñ
        Case{"xterm", "\xe2\x94\x80\xc2\xa3", {c('\xc4'), c('\x9c')}},                 // ─ £
        // Not in the code page: the euro sign, an emoji, a Cyrillic letter.
        Case{"xterm", "\xe2\x82\xac\xf0\x9f\x98\x80\xd0\x96", {}},
        // ► is a code page glyph but only of a control byte.
        Case{"xterm", "\xe2\x96\xba", {}},
        // Broken UTF-8: stray continuation, overlong, a lead cut short by an ASCII byte.
        Case{"xterm", "\x80\xc0\xaf\xe0\x80\xaf\xc3x", {c('x')}}));

// Unknown or broken sequences go whole, with no stray printable keys; what follows survives.
INSTANTIATE_TEST_SUITE_P(
    Garbage, Sequences,
    ::testing::Values(Case{"xterm", "a\x1b[99;99;99zb", {c('a'), c('b')}},
                      Case{"xterm", "\x1b[?1;2c\x1b[A", {kUp}},  // a device report
                      Case{"xterm", "\x1b[200~x", {c('x')}},
                      Case{"xterm", "\x1b[E\x1bOZ\x1b[[Zq", {c('q')}},
                      // A sequence cut short by a control byte: the byte still counts.
                      Case{"xterm", "\x1b[12\r", {kEnter}},
                      // An endless parameter string is skipped up to its final byte.
                      Case{"xterm", "\x1b[" + std::string(100, '1') + "~y", {c('y')}}));

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  KeyDecoder decoder("xterm");
  decoder.feed("\x1b");
  EXPECT_TRUE(decoder.waiting());
  EXPECT_EQ(decoder.next(), std::nullopt);
  decoder.timed_out();
  EXPECT_EQ(decoder.next(), kEsc);
  EXPECT_FALSE(decoder.waiting());

  // Two quick presses of Esc are two Escs.
  decoder.feed("\x1b\x1b");
  EXPECT_EQ(decoder.next(), std::nullopt);
  decoder.timed_out();
  EXPECT_EQ(keys_of(decoder), (std::vector<KeyEvent>{kEsc, kEsc}));
}

TEST(KeyDecoder, PartialSequenceIsDroppedAtTheTimeout) {
  for (const std::string partial : {"\x1b[", "\x1b[1;", "\x1bO", "\x1b[[", "\xe2\x94"}) {
    KeyDecoder decoder("xterm");
    decoder.feed(partial);
    EXPECT_TRUE(decoder.waiting()) << partial;
    decoder.timed_out();
    EXPECT_TRUE(keys_of(decoder).empty()) << partial;
    // Keys typed afterwards are not taken as the rest of it.
    decoder.feed("A");
    EXPECT_EQ(keys_of(decoder), std::vector<KeyEvent>{c('A')}) << partial;
  }
}

TEST(KeyDecoder, KeysBeforeAPartialSequenceComeOutAtOnce) {
  KeyDecoder decoder("xterm");
  decoder.feed("ab\x1b[1;");
  EXPECT_EQ(keys_of(decoder), (std::vector<KeyEvent>{c('a'), c('b')}));
  decoder.feed("2P");
  EXPECT_EQ(keys_of(decoder), std::vector<KeyEvent>{shift_function(1)});
  EXPECT_FALSE(decoder.waiting());
}

}  // namespace
}  // namespace tresk

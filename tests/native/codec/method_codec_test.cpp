// Method calls and reply envelopes: golden bytes both ways, and the messages
// that are not calls or not envelopes.
#include "host/engine/standard_method_codec.h"

#include <gtest/gtest.h>

#include "tests/native/codec/codec_test_support.h"

namespace codec_test {
namespace {

using flutter::EncodableValue;
using flutter::MethodCall;
using flutter::MethodResult;
using flutter::StandardMethodCodec;

const StandardMethodCodec& Codec() { return StandardMethodCodec::GetInstance(); }

// Records the answer it was given as text: "success <value>",
// "error <code>|<message>|<details or absent>", "notimplemented"; "none"
// while unanswered.
class RecordingResult : public MethodResult {
 public:
  const std::string& answer() const { return answer_; }

 protected:
  void SuccessInternal(const EncodableValue* result) override {
    // A null pointer prints as "absent" and a pointer to a null value as "null", so the two stay
    // apart: the envelope "00 00" must hand over a value and read "success null".
    answer_ = "success " + (result ? testing::PrintToString(*result) : std::string("absent"));
  }
  void ErrorInternal(const std::string& code, const std::string& message,
                     const EncodableValue* details) override {
    // An empty message leaves nothing between the bars, so "01 0701'E' 00 00" reads "error
    // E||absent": its null message arrives as empty text and its null details as a null pointer.
    answer_ = "error " + code + "|" + message + "|" +
              (details ? testing::PrintToString(*details) : std::string("absent"));
  }
  void NotImplementedInternal() override { answer_ = "notimplemented"; }

 private:
  // A later answer overwrites an earlier one, so this shows the last answer and not how many there
  // were.
  std::string answer_ = "none";
};

struct GoldenCall {
  const char* method;
  EncodableValue arguments;
  const char* bytes;
};

// Tag 07 opens a string and the next byte is its length: "sounds/new_order.mp3" has 20 characters,
// hence 14 in hex. In the last row the name takes offsets 0 to 2 and the double's tag offset 3, so
// four zero bytes fill offsets 4 to 7 and the little-endian double starts at 8, a multiple of its
// size.
const GoldenCall kGoldenCalls[] = {
    {"isFullscreen", EncodableValue(), "07 0c 'isFullscreen' 00"},
    {"playSound", EncodableValue("sounds/new_order.mp3"),
     "07 09 'playSound' 07 14 'sounds/new_order.mp3'"},
    {"onTrayEvent", EncodableValue("trayIconClicked"),
     "07 0b 'onTrayEvent' 07 0f 'trayIconClicked'"},
    // The padding counts the method name: the double's tag sits at offset 3.
    {"m", EncodableValue(1.5), "07 01 'm' 06 00000000 000000000000f83f"},
};

TEST(MethodCodec, CallsEncodeToTheirGoldenBytesAndBack) {
  for (const GoldenCall& golden : kGoldenCalls) {
    const Bytes bytes = ParseBytes(golden.bytes);
    // The call takes its argument as a unique_ptr, so the row's value is copied and the table
    // keeps its own for the comparison after decoding.
    const MethodCall call(golden.method, std::make_unique<EncodableValue>(golden.arguments));
    EXPECT_EQ(Codec().EncodeMethodCall(call), bytes) << golden.method;

    const std::unique_ptr<MethodCall> decoded = Codec().DecodeMethodCall(bytes.data(), bytes.size());
    // ASSERT leaves the test here, because the lines below dereference the pointer; the remaining
    // rows then do not run.
    ASSERT_NE(decoded, nullptr) << golden.method;
    EXPECT_EQ(decoded->method_name(), golden.method);
    // Always present after decoding; null when the call carried none.
    ASSERT_NE(decoded->arguments(), nullptr) << golden.method;
    EXPECT_EQ(*decoded->arguments(), golden.arguments) << golden.method;
  }
}

// A null pointer must give the same bytes as the first golden row, which passes a value that holds
// null.
TEST(MethodCodec, ACallWithoutArgumentsCarriesNull) {
  const MethodCall call("isFullscreen", nullptr);
  EXPECT_EQ(Codec().EncodeMethodCall(call), ParseBytes("07 0c 'isFullscreen' 00"));
}

TEST(MethodCodec, MessagesThatAreNoCallAreRefused) {
  struct Case {
    const char* name;
    const char* bytes;
    // True where the refusal also writes a line to std::cerr. The other rows must be refused
    // silently, as the captured text is compared in full.
    bool nameIsNotAString;
  };
  const Case cases[] = {
      {"empty", "", false},
      {"no argument", "07 01 'm'", false},
      {"bytes after the argument", "07 01 'm' 00 00", false},
      {"argument with a reserved tag", "07 01 'm' 0f", false},
      {"first value undecodable", "ff", false},
      {"method name is an int", "03 01000000 00", true},
      {"method name is null", "00 00", true},
  };
  for (const Case& c : cases) {
    const Bytes bytes = ParseBytes(c.bytes);
    // Must exist before the decode below, which writes the line, and is made anew for each row so
    // that no text carries over.
    CerrCapture errors;
    EXPECT_EQ(Codec().DecodeMethodCall(bytes.data(), bytes.size()), nullptr) << c.name;
    EXPECT_EQ(errors.text(),
              c.nameIsNotAString ? "Invalid method call; method name is not a string.\n" : "")
        << c.name;
  }
}

TEST(MethodCodec, EveryTruncationOfACallIsRefused) {
  for (const GoldenCall& golden : kGoldenCalls) {
    const Bytes bytes = ParseBytes(golden.bytes);
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      // The bytes past the length are still in the vector, so a decoder that ignored the length
      // would find the whole call and return it, which fails the row.
      EXPECT_EQ(Codec().DecodeMethodCall(bytes.data(), length), nullptr)
          << golden.method << " cut to " << length;
    }
  }
}

TEST(MethodCodec, EnvelopesEncodeToTheirGoldenBytes) {
  const EncodableValue yes(true);
  const EncodableValue one_and_half(1.5);
  const EncodableValue seven(std::int32_t{7});
  EXPECT_EQ(Codec().EncodeSuccessEnvelope(), ParseBytes("00 00"));
  EXPECT_EQ(Codec().EncodeSuccessEnvelope(&yes), ParseBytes("00 01"));
  // The envelope's first byte counts towards the alignment: 00 and tag 06 take offsets 0 and 1, so
  // six bytes of padding bring the double to offset 8.
  EXPECT_EQ(Codec().EncodeSuccessEnvelope(&one_and_half),
            ParseBytes("00 06 000000000000 000000000000f83f"));
  // An empty message travels as null.
  EXPECT_EQ(Codec().EncodeErrorEnvelope("INVALID_ARG"), ParseBytes("01 070b'INVALID_ARG' 00 00"));
  EXPECT_EQ(Codec().EncodeErrorEnvelope("E", "bad", &seven),
            ParseBytes("01 0701'E' 0703'bad' 03 07000000"));
}

struct EnvelopeCase {
  const char* name;
  const char* bytes;
  // The answer delivered; "none" for an undecodable envelope.
  const char* answer;
};

// Two tests read this table: one decodes each row whole, the other cuts it at each length from 1
// up. A new row must therefore have no valid envelope among its shorter forms, apart from the
// empty one.
const EnvelopeCase kValidEnvelopes[] = {
    {"empty reply", "", "notimplemented"},
    {"success with null", "00 00", "success null"},
    {"success with true", "00 01", "success true"},
    {"success with a double padded inside the envelope", "00 06 000000000000 000000000000f83f",
     "success double 1.5"},
    {"error with null message and details", "01 0701'E' 00 00", "error E||absent"},
    {"error with message and details", "01 0701'E' 0703'bad' 03 07000000", "error E|bad|int32 7"},
};

TEST(MethodCodec, EnvelopesDecodeToTheirAnswers) {
  // Not in the table above: cut before the stack trace, they are still valid.
  const EnvelopeCase with_stack_trace[] = {
      {"error with a stack trace", "01 0701'E' 0703'bad' 00 0705'trace'", "error E|bad|absent"},
      {"error with a null stack trace", "01 0701'E' 00 00 00", "error E||absent"},
  };
  const EnvelopeCase undecodable[] = {
      {"another first byte", "02 00", "none"},
      {"first byte only", "00", "none"},
      {"success with bytes after the value", "00 00 00", "none"},
      {"error code is no string", "01 03 01000000 00 00", "none"},
      {"error message is no string", "01 0701'E' 01 00", "none"},
      {"error without details", "01 0701'E' 00", "none"},
      {"error with a stack trace that is no string", "01 0701'E' 00 00 03 01000000", "none"},
      {"error with a fifth value", "01 0701'E' 00 00 0701't' 00", "none"},
  };
  // Generic because the three tables are arrays of different lengths; a reference to the array
  // keeps its length for the range loop.
  const auto expect_answers = [](const auto& table) {
    for (const EnvelopeCase& c : table) {
      const Bytes bytes = ParseBytes(c.bytes);
      RecordingResult result;
      const bool decoded =
          Codec().DecodeAndProcessResponseEnvelope(bytes.data(), bytes.size(), &result);
      // The expected return value follows from the answer: false for "none", true for the rest,
      // "notimplemented" included. The std::string makes this compare text and not pointers.
      EXPECT_EQ(decoded, std::string(c.answer) != "none") << c.name;
      EXPECT_EQ(result.answer(), c.answer) << c.name;
    }
  };
  expect_answers(kValidEnvelopes);
  expect_answers(with_stack_trace);
  expect_answers(undecodable);
}

TEST(MethodCodec, EveryTruncationOfAnEnvelopeDeliversNothing) {
  for (const EnvelopeCase& c : kValidEnvelopes) {
    const Bytes bytes = ParseBytes(c.bytes);
    // Cut to nothing, a reply is the valid empty one.
    for (std::size_t length = 1; length < bytes.size(); ++length) {
      // A fresh recorder for each cut starts at "none", so an answer given before the decoder
      // noticed the missing bytes would show, even if it then returned false.
      RecordingResult result;
      EXPECT_FALSE(Codec().DecodeAndProcessResponseEnvelope(bytes.data(), length, &result))
          << c.name << " cut to " << length;
      EXPECT_EQ(result.answer(), "none") << c.name << " cut to " << length;
    }
  }
  RecordingResult result;
  // An empty reply may come with no buffer at all: size 0 decides, and the pointer may be null.
  EXPECT_TRUE(Codec().DecodeAndProcessResponseEnvelope(nullptr, 0, &result));
  EXPECT_EQ(result.answer(), "notimplemented");
}

}  // namespace
}  // namespace codec_test

// MessageDisplayText: the line breaks of the program's message texts as every front end
// shows them.
#include "app/jobs/message_text.h"

#include <gtest/gtest.h>

#include <string>

#include "app/jobs/job_builders.h"

namespace sundrel {
namespace {

TEST(MessageText, CarriageReturnsBecomeNewlinesOnce) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"", ""},
      {"no break", "no break"},
      {"a\r\nb", "a\nb"},
      {"a\rb", "a\nb"},  // a lone "\r" too
      {"a\nb", "a\nb"},  // a "\n" stays one break
      {"a\r\n\r\nb", "a\n\nb"},
      {"a\n\rb", "a\n\nb"},  // "\n\r" is two breaks, not one reversed pair
      {"end\r", "end\n"},
      {std::string(kLosslessRefusedMessage) + kMismatchedLayer,
       "Can NOT Perform a Lossless Joining Task!\n\nMismatched Audio Layer."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MessageDisplayText(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace sundrel

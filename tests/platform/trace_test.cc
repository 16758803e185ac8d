#include "platform/trace.h"

#include <gtest/gtest.h>

#include <string>

namespace Zerapet::Platform {
namespace {

TEST(TraceTest, WriteSendsTextUnchanged) {
  TraceCapture capture;
  TraceWrite("no line end");
  TraceWrite("中文\r\n");
  EXPECT_EQ(capture.text(), "no line end中文\r\n");
}

TEST(TraceTest, NarrowFormattingIsCutTo1023Characters) {
  TraceCapture capture;
  TraceFormat("CAssistantApp::SetItemInfo( %08X", 0x80004005u);
  EXPECT_EQ(capture.text(), "CAssistantApp::SetItemInfo( 80004005");

  TraceCapture long_capture;
  TraceFormat("%s", std::string(5000, 'x').c_str());
  EXPECT_EQ(long_capture.text(), std::string(1023, 'x'));
}

TEST(TraceTest, WideFormattingIsCutTo1024CharactersAndSentAsUtf8) {
  TraceCapture capture;
  TraceFormatWide(L"CheckFix type  %ls", L"主机");
  EXPECT_EQ(capture.text(), "CheckFix type  主机");

  TraceCapture long_capture;
  TraceFormatWide(L"%ls", std::wstring(3000, L'y').c_str());
  EXPECT_EQ(long_capture.text(), std::string(1024, 'y'));
}

TEST(TraceTest, CapturesNestAndRestore) {
  TraceCapture outer;
  {
    TraceCapture inner;
    TraceWrite("a");
    EXPECT_EQ(inner.text(), "a");
  }
  TraceWrite("b");
  EXPECT_EQ(outer.text(), "b");
}

}  // namespace
}  // namespace Zerapet::Platform

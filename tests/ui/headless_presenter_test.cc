#include <gtest/gtest.h>

#include <sstream>

#include "ui/headless_message_presenter.h"

namespace Zerapet::UI {

using Platform::MessageIcon;
using Platform::TaskDialogRequest;
namespace {

TaskDialogRequest Question() {
  TaskDialogRequest request;
  request.title = u"网银助手";
  request.instruction = u"是否修复?";
  request.text = u"发现问题";
  request.icon = MessageIcon::kQuestion;
  request.command_buttons = {{6, u"是"}, {7, u"否"}};
  return request;
}

TEST(HeadlessMessagePresenterTest, QuestionsAreAnsweredFromTheSetting) {
  for (const auto& [setting, expected] :
       {std::pair{QuestionAnswer::kYes, 6}, std::pair{QuestionAnswer::kNo, 7}}) {
    std::ostringstream out;
    HeadlessMessagePresenter presenter(out, setting);
    EXPECT_EQ(presenter.Show(Question()), expected);
    const std::string text = out.str();
    for (const char* part : {"title: 网银助手", "instruction: 是否修复?", "text: 发现问题",
                             "icon: question", "button 6: 是", "button 7: 否"}) {
      EXPECT_NE(text.find(part), std::string::npos) << part;
    }
  }
}

TEST(HeadlessMessagePresenterTest, PlainBoxesAnswerOk) {
  std::ostringstream out;
  HeadlessMessagePresenter presenter(out, QuestionAnswer::kNo);
  TaskDialogRequest request;
  request.text = u"完成";
  request.icon = MessageIcon::kInformation;
  EXPECT_EQ(presenter.Show(request), 1);
  EXPECT_NE(out.str().find("icon: information"), std::string::npos);
  EXPECT_NE(out.str().find("text: 完成"), std::string::npos);
}

}  // namespace
}  // namespace Zerapet::UI

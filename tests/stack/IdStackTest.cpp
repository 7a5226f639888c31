/*
 * Checks the stack's logic that needs no network traffic: the judging of call results, error
 * texts, address parsing and the choice between literal addresses and look-ups. TScriptedStack
 * overrides the reading of the last error and the host look-up, so a test sets the code to be
 * reported and afterwards sees how often it was asked for and which names were looked up. The
 * address and allocation tests use the plain platform stack instead.
 */
#include "stack/IdStack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/IdComponent.h"
#include "stack/IdException.h"
#include "tests/support/SystemStack.h"

namespace {

// The platform stack with a scripted last error and a recorded name look-up.
class TScriptedStack : public TIdSystemStack {
 public:
  std::int32_t ScriptedError = 0;
  int ErrorQueries = 0;
  std::vector<std::string> LookedUp;

  std::int32_t QueryLastError() override {
    ++ErrorQueries;
    return ScriptedError;
  }
  std::string HostToAddress(std::string_view AHostName) override {
    LookedUp.emplace_back(AHostName);
    // A fixed answer that differs from the literal addresses in the tests, so it shows up in a
    // result only when the look-up ran.
    return "192.0.2.7";
  }
};

}  // namespace

TEST(IdStack, CheckSocketResultIgnoresListedCodesAndRaisesTheRest) {
  struct Case {
    std::int32_t result;
    std::int32_t lastError;
    std::initializer_list<std::int32_t> ignore;
    bool wantRaise;
    bool wantResult;
  };
  // The row with result 5 shows that a non-error result gives false whatever the last error says.
  // For -1 the last error decides: 10054 is found as the third ignored code, giving true, while
  // 10013 against {10048} raises and leaves result at its initial false.
  const Case cases[] = {
      {0, 10048, {10048}, false, false}, {5, 10048, {}, false, false},
      {-1, 10048, {10048}, false, true}, {-1, 10054, {10058, 10053, 10054}, false, true},
      {-1, 10013, {10048}, true, false}, {-1, 10061, {}, true, false},
  };
  for (const Case& c : cases) {
    TScriptedStack stack;
    stack.LastErrorCode = 1;
    stack.ScriptedError = c.lastError;
    bool raised = false;
    bool result = false;
    try {
      result = stack.CheckSocketResult(c.result, c.ignore);
    } catch (const EIdSocketError& e) {
      raised = true;
      EXPECT_EQ(e.ErrorCode, c.lastError);
    }
    EXPECT_EQ(raised, c.wantRaise) << "result " << c.result << ", error " << c.lastError;
    EXPECT_EQ(result, c.wantResult) << "result " << c.result << ", error " << c.lastError;
    // The error code is read, and LastErrorCode written, only for a failed call.
    const bool failed = c.result == Id_SOCKET_ERROR;
    EXPECT_EQ(stack.ErrorQueries, failed ? 1 : 0) << "result " << c.result;
    EXPECT_EQ(stack.LastErrorCode, failed ? c.lastError : 1) << "result " << c.result;
  }
}

TEST(IdStack, ErrorMessagesCarryTheCodeAndItsText) {
  TScriptedStack stack;
  stack.ScriptedError = 10013;
  try {
    stack.CheckSocketResult(Id_SOCKET_ERROR, {10048});
    FAIL() << "no exception";
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.Message, "Socket Error # 10013\r\nAccess denied.");
  }
  // The text for 10035 ends in a space, which is part of the expected message. 10101 has no text
  // here, so its message stops after the line break.
  EXPECT_EQ(stack.DescribeSocketError(10035), "Socket Error # 10035\r\nOperation would block. ");
  EXPECT_EQ(stack.DescribeSocketError(10101), "Socket Error # 10101\r\n");
  EXPECT_EQ(stack.DescribeSocketError(11001), "Socket Error # 11001\r\nHost not found.");
  EXPECT_THROW(stack.RaiseForError(10061), EIdSocketError);
}

TEST(IdStack, ResolveToAddressLooksUpOnlyWhatIsNeitherLocalhostNorDottedText) {
  struct Case {
    std::string host;
    std::string want;
    bool lookedUp;
  };
  const Case cases[] = {{"localhost", "127.0.0.1", false}, {"LocalHost", "127.0.0.1", false},
                        {"LOCALHOST", "127.0.0.1", false}, {"10.1.2.3", "10.1.2.3", false},
                        {"10.1.2.300", "192.0.2.7", true}, {"example.test", "192.0.2.7", true}};
  for (const Case& c : cases) {
    TScriptedStack stack;
    EXPECT_EQ(stack.ResolveToAddress(c.host), c.want) << c.host;
    EXPECT_EQ(stack.LookedUp.size(), c.lookedUp ? 1u : 0u) << c.host;
  }
}

TEST(IdStack, IsIPv4TextWantsFourDecimalPartsUpTo255) {
  struct Case {
    std::string text;
    bool want;
  };
  const Case cases[] = {{"1.2.3.4", true}, {"010.0.0.1", true},         {"255.255.255.255", true}, {"0.0.0.0", true},
                        {"1.2.3", false},  {"1.2.3.4.5", false},        {"256.0.0.1", false},      {"1..3.4", false},
                        {"", false},       {"a.b.c.d", false},          {"-1.2.3.4", false},       {"1.2.3.4 ", false},
                        {"1.2.3.", false}, {"1.2.3.99999999999", false}};
  for (const Case& c : cases) EXPECT_EQ(TIdStack::IsIPv4Text(c.text), c.want) << '"' << c.text << '"';
}

TEST(IdStack, AddressTextAndBytes) {
  TIdSystemStack stack;
  TIdAddressBytes bytes{};
  stack.TextToAddressBytes("1.2.3.300", bytes);
  // Unlike IsIPv4Text, this conversion does not refuse a part above 255 but keeps its low byte:
  // 300 - 256 = 44.
  EXPECT_EQ(bytes, (TIdAddressBytes{1, 2, 3, 44}));
  EXPECT_EQ(stack.AddressBytesToText({127, 0, 0, 1}), "127.0.0.1");
  EXPECT_EQ(stack.NetToHost32(stack.ParseAddress("127.0.0.1")), 0x7F000001u);
  EXPECT_EQ(stack.NetToHost16(stack.HostToNet16(0x1234)), 0x1234);
  for (const char* text : {"1.2.3", "1.2.x.4", "1.2.3.4.5", ""}) {
    EXPECT_THROW(stack.TextToAddressBytes(text, bytes), EConvertError) << text;
  }
}

TEST(IdStack, AllocateSocketHandleRaisesWhenNoSocketCanBeMade) {
  TIdSystemStack stack;
  try {
    stack.AllocateSocketHandle(12345, 0);
    FAIL() << "no exception";
  } catch (const EIdInvalidSocket& e) {
    EXPECT_EQ(e.Message, "Cannot allocate socket.");
  }
  const TIdStackSocketHandle socket = stack.AllocateSocketHandle(Id_SOCK_STREAM, 0);
  EXPECT_GE(socket, 0);
  EXPECT_EQ(stack.CloseSocketHandle(socket), 0);
}

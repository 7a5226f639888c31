/*
 * Tests the table through which Windows Sockets functions are found at run time. A row at its stub
 * resolves its export by name on the first call and then points at the real function, while
 * unloading the library puts the rows back at their stubs. A function that cannot be resolved
 * raises EIdWS2StubError with the system's code. The table is shared by the whole process, so the
 * fixture loads the library before and after its tests, and a renamed row gets its name back.
 */
#include "platform/windows/IdWinSock2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "stack/IdException.h"

namespace {

namespace ws = IdWinSock2;

// Gives a reference into the shared table, so a change made through it affects later calls in the
// process. An unknown name throws, because the end position must not be dereferenced.
ws::TSocketStubRow& RowNamed(const char* AExportName) {
  const auto table = ws::SocketStubTable();
  const auto found = std::find_if(table.begin(), table.end(), [&](const ws::TSocketStubRow& ARow) {
    return std::strcmp(ARow.ExportName, AExportName) == 0;
  });
  if (found == table.end()) throw std::invalid_argument(AExportName);
  return *found;
}

// Starts from a loaded library, whatever an earlier test in the process did, and leaves it loaded.
class IdWinSock2Test : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ws::StartSocketLibrary(0x0202, data_), 0); }
  void TearDown() override { ws::StartSocketLibrary(0x0202, data_); }
  WSADATA data_{};
};

// Points the row at an export that no library has, for the life of the object.
class TMissingExport {
 public:
  explicit TMissingExport(ws::TSocketStubRow& ARow) : row_(ARow), saved_(ARow.ExportName) {
    row_.ExportName = "NoSuchExportAnywhere";
    // Needed after the renaming: a row already resolved would go on calling the real function and
    // never look at the new name.
    row_.PointAtStub();
  }
  ~TMissingExport() {
    row_.ExportName = saved_;
    row_.PointAtStub();
  }
  TMissingExport(const TMissingExport&) = delete;
  TMissingExport& operator=(const TMissingExport&) = delete;

 private:
  ws::TSocketStubRow& row_;
  const char* saved_;
};

}  // namespace

TEST(IdWinSock2Table, HasTheRowsInOrder) {
  const auto table = ws::SocketStubTable();
  ASSERT_EQ(table.size(), 112u);
  EXPECT_STREQ(table[0].ExportName, "WSACleanup");
  EXPECT_STREQ(table[32].ExportName, "WSAGetLastError");
  EXPECT_STREQ(table[95].ExportName, "WSAProviderConfigChange");
  EXPECT_STREQ(table[96].ExportName, "WSADuplicateSocketA");  // the plain name's own variable
  EXPECT_STREQ(table[108].ExportName, "TransmitFile");
  EXPECT_STREQ(table[111].ExportName, "WSARecvEx");
  const auto extension =
      std::count_if(table.begin(), table.end(), [](const auto& ARow) { return ARow.InExtensionLibrary; });
  EXPECT_EQ(extension, 4);
}

TEST_F(IdWinSock2Test, FunctionsResolveOnFirstCallAndAreStubsAgainAfterUnload) {
  ws::ntohs(0);
  EXPECT_FALSE(RowNamed("ntohs").AtStub());
  EXPECT_EQ(ws::htons(0x1234), 0x3412);
  EXPECT_FALSE(RowNamed("htons").AtStub());
  EXPECT_EQ(ws::StartSocketLibrary(0x0202, data_), 0);  // loaded already: no second start-up

  ws::UnloadSocketLibrary();
  for (const ws::TSocketStubRow& row : ws::SocketStubTable()) EXPECT_TRUE(row.AtStub()) << row.ExportName;
  ws::UnloadSocketLibrary();  // nothing loaded: nothing happens
  try {
    // The stub does not load the library by itself: with none loaded it raises 10093, and the row
    // stays at the stub.
    ws::htons(1);
    FAIL() << "no exception";
  } catch (const EIdWS2StubError& e) {
    EXPECT_EQ(e.SystemError, 10093);
    EXPECT_EQ(e.Subject, "Error on call Winsock2 library function htons");
    EXPECT_EQ(e.Message, e.Subject + ": " + e.SystemErrorText);
    EXPECT_FALSE(e.SystemErrorText.empty());  // the system's text, or "error 10093" where it has none
  }
  EXPECT_TRUE(RowNamed("htons").AtStub());
}

TEST_F(IdWinSock2Test, AMissingExportFailsInOrderOnEveryCall) {
  TMissingExport missing(RowNamed("WSAIsBlocking"));
  // The second round shows that a failed look-up is not remembered as a result: the call goes
  // through the stub again and fails the same way.
  for (int call = 0; call < 2; ++call) {
    try {
      ws::WSAIsBlocking();
      FAIL() << "no exception";
    } catch (const EIdWS2StubError& e) {
      EXPECT_EQ(e.Subject, "Error on call Winsock2 library function NoSuchExportAnywhere");
      EXPECT_EQ(e.SystemError, static_cast<std::int32_t>(ERROR_PROC_NOT_FOUND));
    }
  }
}

TEST_F(IdWinSock2Test, ExtensionFunctionsComeFromEitherLibraryOrFailInOrder) {
  for (const char* name : {"TransmitFile", "AcceptEx", "GetAcceptExSockaddrs", "WSARecvEx"}) {
    ws::TSocketStubRow& row = RowNamed(name);
    row.PointAtStub();
    // ResolveSocketFunction takes a table index, which is the row's distance from the first row;
    // this relies on the rows lying next to each other in memory.
    const auto index = static_cast<std::size_t>(&row - ws::SocketStubTable().data());
    EXPECT_NE(ws::ResolveSocketFunction(index), nullptr) << name;
    EXPECT_FALSE(row.AtStub()) << name;
  }
  TMissingExport missing(RowNamed("WSARecvEx"));
  char buffer[1];
  int flags = 0;
  EXPECT_THROW(ws::WSARecvEx(INVALID_SOCKET, buffer, 1, &flags), EIdWS2StubError);
}

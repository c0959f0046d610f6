// The Firebird layer on real database files: loading the client, opening a connection, reading
// columns of every supported type as text.

#include "company_database.h"
#include "company_reader.h"
#include "database_error.h"
#include "environment_variable.h"
#include "error_message.h"
#include "sql_query.h"
#include "temporary_folder.h"
#include "test_account.h"

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace nuvro {
namespace {

using test::TTemporaryFolder;

// Drives the client library, connections and queries against database files made for these tests,
// and compares the texts and error messages that come out. The DatabaseConnection tests cover
// loading, attaching, error texts and row order; the ColumnReading tests read one row that holds
// many column types. Each fixture makes its file once for the whole suite, while every test gets
// its own client library object. A connection needs that library, and a query needs its
// connection, so they are created in this order and released in reverse. MessageOf narrows the
// shared helper to EDatabaseError.
std::string MessageOf(const std::function<void()>& action) {
    return test::MessageOf<EDatabaseError>(action);
}

// The client turns a UTF-8 file name into the character set of the locale it finds at its first
// use. The launcher's toolkit takes the user's (UTF-8) locale at start; so do these tests,
// before any of them loads the client.
const bool Utf8Locale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;

const TCredentials Credentials = test::TestAccount;
// The files here are the test's own: the embedded engine opens them.
constexpr TAttachRoute Embedded = TAttachRoute::EmbeddedEngine;
// These references point into Credentials, which is defined above them in this file and lives
// until the program ends.
const std::string& User = Credentials.DatabaseUserName;
const std::string& Password = Credentials.DatabasePassword;

// The database file is shared by all tests of the suite, so a test must not change it. One that
// needs a different header or content works on a copy or on a file in its own folder.
class DatabaseConnection : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder comes first, because Database() builds its path from it.
        folder_ = new TTemporaryFolder;
        test::MakeCompanyDatabase(Database(), {"--name", "Padaria Modelo", "--id", "1"});
    }
    static void TearDownTestSuite() {
        delete folder_;
        // Cleared so that no stale pointer remains if the suite is set up again, as when the tests
        // are repeated in one run.
        folder_ = nullptr;
    }
    static std::string Database() { return (folder_->Path() / "Modelo.Nuvro").string(); }

    // Opens a fresh query on the given connection and reads the row that Open leaves current. The
    // query ends with the function, so the connection is free of it afterwards.
    static std::string ReadName(TSQLConnection& connection) {
        TSQLQuery query(connection);
        query.SQL = CompanyQuery;
        query.Open();
        return query.FieldAsText("NomeFantasia");
    }

    // A member of the fixture, so it outlives the connections and queries that the test bodies
    // create as locals.
    TClientLibrary client_;

private:
    static inline TTemporaryFolder* folder_ = nullptr;
};

TEST_F(DatabaseConnection, ClientLibraryThatCannotBeLoadedIsNamed) {
    // Built outside MessageOf: naming a library that does not exist must not fail yet. The error
    // is expected from ReadCompany, the first use.
    TCompanyReader reader("libnuvro-no-such-client.so.7", Credentials);
    EXPECT_EQ(MessageOf([&] { reader.ReadCompany(Database()); }),
              "Unable to Load libnuvro-no-such-client.so.7");
}

TEST_F(DatabaseConnection, LibraryWithoutTheClientEntryPointsNamesTheMissingOne) {
    // The C math library loads without trouble but has none of the client's functions, so the
    // lookup fails at the one named in the message. As above, the error is expected at first use,
    // from Api().
    TClientLibrary notTheClient("libm.so.6");
    EXPECT_EQ(MessageOf([&] { notTheClient.Api(); }),
              "Unable to Find Procedure isc_attach_database");
}

TEST_F(DatabaseConnection, FailureTheClientGivesNoTextForHasTheUnmappedMessage) {
    TClientLibrary silent(NUVRO_SILENT_CLIENT);
    EXPECT_EQ(MessageOf([&] {
                  TSQLConnection{silent, Database(), User, Password, Embedded};
              }),
              "SQL Error: Error mapping failed");
}

TEST_F(DatabaseConnection, EmptyPathLoadsNothingAndFails) {
    // A library that cannot be loaded proves the order of the checks: if it were loaded before the
    // path was examined, the message would be "Unable to Load" instead.
    TClientLibrary missing("libnuvro-no-such-client.so.7");
    EXPECT_EQ(MessageOf([&] {
                  TSQLConnection{missing, "", User, Password, Embedded};
              }),
              "Missing Database property");
}

TEST_F(DatabaseConnection, BlanksAndControlCharactersAroundThePathAreRemoved) {
    // Space and tab in front, space, carriage return and line feed behind. If one of them stayed
    // in the path, the attach would look for another file.
    TSQLConnection connection(client_, " \t " + Database() + " \r\n", User, Password, Embedded);
    EXPECT_EQ(ReadName(connection), "Padaria Modelo");
}

TEST_F(DatabaseConnection, MissingFileGivesTheClientsOwnLines) {
    // Nothing creates this file. The whole message is compared, so the client's three lines must
    // arrive complete, in order and joined by line feeds.
    const std::string path = Database() + ".gone";
    const std::string message = MessageOf([&] {
        TSQLConnection{client_, path, User, Password, Embedded};
    });
    EXPECT_EQ(message, "I/O error during \"open\" operation for file \"" + path +
                           "\"\nError while trying to open file\nNo such file or directory");
}

TEST_F(DatabaseConnection, UnicodeFileNameOpensAndComesBackInTheMessagesAsUtf8) {
    // Stops here if the C.UTF-8 locale could not be set, because the file names below could then
    // not be expected to work.
    ASSERT_TRUE(Utf8Locale);
    TTemporaryFolder folder;
    // The last character, U+2603, takes three bytes in UTF-8 and has no place in Latin-1, so the
    // name survives only if it is handled as Unicode the whole way.
    const std::string path =
        (folder.Path() / "Padaria S\xC3\xA3o Jo\xC3\xA3o \xE2\x98\x83.Nuvro").string();
    test::MakeCompanyDatabase(path, {"--name", "Padaria S\xC3\xA3o Jo\xC3\xA3o", "--id", "1"});
    TSQLConnection connection(client_, path, User, Password, Embedded);
    EXPECT_EQ(ReadName(connection), "Padaria S\xC3\xA3o Jo\xC3\xA3o");

    const std::string gone = path + ".gone";
    const std::string message = MessageOf([&] {
        TSQLConnection{client_, gone, User, Password, Embedded};
    });
    // The name is looked for with its quotes, so one that was cut or converted differently does
    // not match.
    EXPECT_NE(message.find("\"" + gone + "\""), std::string::npos) << message;
}

TEST_F(DatabaseConnection, FileThatIsNotADatabaseGivesTheClientsText) {
    TTemporaryFolder folder;
    const auto path = (folder.Path() / "Texto.Nuvro").string();
    // The file exists and can be read, but its 8192 bytes are all the letter x, so the failure
    // comes from its content and not from opening it.
    std::ofstream(path) << std::string(8192, 'x');
    const std::string message = MessageOf([&] {
        TSQLConnection{client_, path, User, Password, Embedded};
    });
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("not a valid database"), std::string::npos) << message;
}

TEST_F(DatabaseConnection, StatementErrorJoinsEveryLineOfTheClient) {
    TSQLConnection connection(client_, Database(), User, Password, Embedded);
    TSQLQuery query(connection);
    // The table name starts at column 26: "SELECT " takes 7 characters, "NomeFantasia " 13 and
    // "FROM " 5. The message shows the name in capitals, because SQL folds names without quotes.
    query.SQL = "SELECT NomeFantasia FROM TSemTabela";
    // Assigning the SQL text above is expected to pass; the statement's error belongs to Open.
    EXPECT_EQ(MessageOf([&] { query.Open(); }), "Dynamic SQL Error\nSQL error code = -204\n"
                                                "Table unknown\nTSEMTABELA\nAt line 1, column 26");
}

// Rows come one after the other, each read as the current one; past the last there is none, and
// asking again changes nothing.
TEST_F(DatabaseConnection, RowsAreReadOneAfterTheOther) {
    TSQLConnection connection(client_, Database(), User, Password, Embedded);
    TSQLQuery query(connection);
    // The ORDER BY is needed because UNION ALL promises no order of its own.
    query.SQL = "SELECT N FROM (SELECT 1 AS N FROM RDB$DATABASE UNION ALL"
                " SELECT 2 FROM RDB$DATABASE UNION ALL SELECT 3 FROM RDB$DATABASE) ORDER BY N";
    query.Open();
    std::string read;
    // Open already stands on the first row, so the loop asks IsEmpty first and calls Next after
    // each read. Calling Next at the start would skip the 1.
    for (bool row = !query.IsEmpty(); row; row = query.Next()) {
        read += query.FieldAsText("N");
    }
    EXPECT_EQ(read, "123");
    // IsEmpty tells that there is no current row, so it turns true after the last one although the
    // result had three.
    EXPECT_TRUE(query.IsEmpty());
    EXPECT_FALSE(query.Next());
    EXPECT_EQ(query.FieldAsText("N"), "");
}

TEST_F(DatabaseConnection, TwoConnectionsToOneFileAreIndependent) {
    TSQLConnection first(client_, Database(), User, Password, Embedded);
    TSQLConnection second(client_, Database(), User, Password, Embedded);
    TSQLQuery firstQuery(first);
    firstQuery.SQL = CompanyQuery;
    firstQuery.Open();
    // The first query is still open with its row unread while the second connection opens, reads
    // and ends a query of its own.
    EXPECT_EQ(ReadName(second), "Padaria Modelo");
    // ReadName asks for this column as NomeFantasia; here it is in capitals, since the case of a
    // column name does not matter.
    EXPECT_EQ(firstQuery.FieldAsText("NOMEFANTASIA"), "Padaria Modelo");
}

// The engine's page cache as it is for the connection, whatever the file's header asks for (0:
// nothing, the default). A line the engine did not know would be ignored without a word.
TEST_F(DatabaseConnection, PageCacheIsSmallUnlessTheHeaderAsksForItsOwn) {
    // A header value of 0 gives 128 pages. The values 300 and 60 lie on either side of that, so
    // the header is shown to win whether it asks for more or for less.
    const struct {
        std::uint32_t header;
        std::string expected;
    } cases[] = {{0, "128"}, {300, "300"}, {60, "60"}};
    for (const auto& c : cases) {
        TTemporaryFolder folder;
        const auto path = folder.Path() / "Cache.Nuvro";
        // A copy, because the header is patched below and the original serves the other tests.
        std::filesystem::copy_file(Database(), path);
        {
            // The header page's page cache size, as gfix -buffers sets it.
            std::fstream header(path, std::ios::in | std::ios::out | std::ios::binary);
            header.seekp(68);
            header.write(reinterpret_cast<const char*>(&c.header), sizeof c.header);
            ASSERT_TRUE(header.good());
        }
        // The stream was closed at the end of its block, so the new header value is written out
        // before the engine opens the file.
        TSQLConnection connection(client_, path.string(), User, Password, Embedded);
        TSQLQuery query(connection);
        // MON$DATABASE is the engine's own account of the attached database, so this is the cache
        // size in force, not just the one requested.
        query.SQL = "SELECT MON$PAGE_BUFFERS AS PAGINAS FROM MON$DATABASE";
        query.Open();
        EXPECT_EQ(query.FieldAsText("PAGINAS"), c.expected) << "header " << c.header;
    }
}

TEST_F(DatabaseConnection, EmptyPasswordStillConnects) {
    TSQLConnection connection(client_, Database(), User, "", Embedded);
    EXPECT_EQ(ReadName(connection), "Padaria Modelo");
}

// The embedded engine takes the user name it is given as the connection's user, and lets an
// account other than SYSDBA and the database's owner open it only with its triggers, which the
// attach leaves off: that account's name is the one refused.
TEST_F(DatabaseConnection, EmptyCredentialsReachTheClientAsEmptyNotAsTheEnvironments) {
    // These values appear in no credentials passed below, so finding the name in a result means
    // that it came from the environment.
    const test::TEnvironmentVariable environmentUser("ISC_USER", "USUARIO_DO_AMBIENTE");
    const test::TEnvironmentVariable environmentPassword("ISC_PASSWORD", "senha-do-ambiente");
    // The connection's user, or the message of the failed attach.
    const auto currentUser = [&](const std::string& userName, const std::string& password) {
        // Both outcomes end as a string: the user's name if the attach succeeds, the error text if
        // it fails. One search then covers either case.
        try {
            TSQLConnection connection(client_, Database(), userName, password, Embedded);
            TSQLQuery query(connection);
            query.SQL = "SELECT CURRENT_USER AS USUARIO FROM RDB$DATABASE";
            query.Open();
            return query.FieldAsText("USUARIO");
        } catch (const EDatabaseError& error) {
            return std::string(error.what());
        }
    };
    EXPECT_EQ(currentUser(User, Password), User);
    // With position 0, rfind can match only at the very start, so 0 means that the message begins
    // with this text. What follows it is not compared.
    EXPECT_EQ(
        currentUser("GERENTE", Password).rfind("The database account GERENTE may not open ", 0),
        0u);
    // Whether the attach succeeds is left open here; what counts is that the environment's user
    // does not appear.
    EXPECT_EQ(currentUser("", "").find("USUARIO_DO_AMBIENTE"), std::string::npos);
    EXPECT_EQ(currentUser("", Password).find("USUARIO_DO_AMBIENTE"), std::string::npos);
}

// One row holding a value of every type a column may be read as, and some that cannot.
class ColumnReading : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new TTemporaryFolder;
        // The NONE and OCTETS values are written as hex so that their exact bytes are stored:
        // x'41E7616920' is A, E7, a, i and a space, expected back as "Açai " with its last blank.
        test::RunIsql("CREATE DATABASE '" + Database() + "' USER 'SYSDBA' PASSWORD 'masterkey';\n" +
                      R"(CREATE TABLE TTipos (
    C_CHAR CHAR(6) CHARACTER SET WIN1252, C_VARCHAR VARCHAR(30) CHARACTER SET WIN1252,
    C_UTF8 VARCHAR(30) CHARACTER SET UTF8, C_UTF8_CHAR CHAR(3) CHARACTER SET UTF8,
    C_LATIN1 VARCHAR(30) CHARACTER SET ISO8859_1, C_WIN1250 VARCHAR(30) CHARACTER SET WIN1250,
    C_NONE VARCHAR(30) CHARACTER SET NONE, C_OCTETS VARCHAR(30) CHARACTER SET OCTETS,
    C_SMALLINT SMALLINT, C_INTEGER INTEGER, C_BIGINT BIGINT,
    C_NUM14 NUMERIC(14,0), C_NUM92 NUMERIC(9,2), C_NUM42 NUMERIC(4,2), C_DEC182 DECIMAL(18,2),
    C_NEGATIVE NUMERIC(9,2), C_FLOAT FLOAT, C_DOUBLE DOUBLE PRECISION,
    C_DATE DATE, C_TIME TIME, C_TIMESTAMP TIMESTAMP,
    C_MEMO BLOB SUB_TYPE TEXT CHARACTER SET WIN1252, C_MEMO_UTF8 BLOB SUB_TYPE TEXT CHARACTER SET UTF8,
    C_BINARY BLOB SUB_TYPE BINARY, C_BOOLEAN BOOLEAN, C_NULL INTEGER);
COMMIT;
INSERT INTO TTipos VALUES ('ab', 'São João', 'Açaí ✓', 'ñ', 'Pão', 'Łódź',
    x'41E7616920', x'41E7', -32768, 2147483647, -9223372036854775808,
    12345678000195, 12.50, 3.14, 1234567890123456.78, -0.05, 1.5, 0.1,
    '2024-02-29', '13:45:07', '2001-09-09 01:46:40.1234',
    'Observação', 'Texto ✓', x'00FF', TRUE, NULL);
COMMIT;
)");
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string Database() { return (folder_->Path() / "Tipos.fdb").string(); }

    // Each test gets its own connection and query on the shared file, which the tests only read.
    void SetUp() override {
        connection_ =
            std::make_unique<TSQLConnection>(client_, Database(), User, Password, Embedded);
        query_ = std::make_unique<TSQLQuery>(*connection_);
    }
    void TearDown() override {
        // The query was made from the connection, so it must go first.
        query_.reset();
        connection_.reset();
    }

    TClientLibrary client_;
    std::unique_ptr<TSQLConnection> connection_;
    std::unique_ptr<TSQLQuery> query_;

private:
    static inline TTemporaryFolder* folder_ = nullptr;
};

TEST_F(ColumnReading, EverySupportedTypeReadsAsText) {
    // The star also brings in the BOOLEAN and binary columns. Opening must still succeed, since a
    // type without a text form is an error only when that column is read.
    query_->SQL = "SELECT * FROM TTipos";
    query_->Open();
    // CHAR values keep their padding, so 'ab' in a CHAR(6) comes back with four blanks. NULL reads
    // as empty text, and the last entry repeats C_VARCHAR in small letters to show that case is
    // ignored.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C_CHAR", "ab    "},
        {"C_VARCHAR", "São João"},
        {"C_UTF8", "Açaí ✓"},
        // The client pads a UTF8 CHAR(3) to its 12 bytes; the padding is kept as given.
        {"C_UTF8_CHAR", "ñ          "},
        {"C_LATIN1", "Pão"},
        {"C_WIN1250", "Łódź"},
        {"C_NONE", "Açai "},
        {"C_OCTETS", "Aç"},
        {"C_SMALLINT", "-32768"},
        {"C_INTEGER", "2147483647"},
        {"C_BIGINT", "-9223372036854775808"},
        {"C_NUM14", "12345678000195"},
        {"C_NUM92", "12.50"},
        {"C_NUM42", "3.14"},
        {"C_DEC182", "1234567890123456.78"},
        {"C_NEGATIVE", "-0.05"},
        {"C_FLOAT", "1.5"},
        {"C_DOUBLE", "0.1"},
        {"C_DATE", "2024-02-29"},
        {"C_TIME", "13:45:07"},
        {"C_TIMESTAMP", "2001-09-09 01:46:40.1234"},
        {"C_MEMO", "Observação"},
        {"C_MEMO_UTF8", "Texto ✓"},
        {"C_NULL", ""},
        {"c_varchar", "São João"},
    };
    for (const auto& [column, expected] : cases) {
        EXPECT_EQ(query_->FieldAsText(column), expected) << column;
    }
}

TEST_F(ColumnReading, TypesWithoutTextFormAndMissingNamesAreErrors) {
    query_->SQL = "SELECT * FROM TTipos";
    query_->Open();
    EXPECT_EQ(MessageOf([&] { query_->FieldAsText("C_BOOLEAN"); }),
              "Field 'C_BOOLEAN' has type BOOLEAN, which cannot be read as text");
    EXPECT_EQ(MessageOf([&] { query_->FieldAsText("C_BINARY"); }),
              "Field 'C_BINARY' has type BLOB SUB_TYPE 0, which cannot be read as text");
    // Unlike the two columns above, this name is not in the result at all, and so gets a different
    // message.
    EXPECT_EQ(MessageOf([&] { query_->FieldAsText("CPFCNPJ"); }), "Field 'CPFCNPJ' not found");
}

TEST_F(ColumnReading, NoRowReadsEveryColumnAsEmptyButNamesStillCount) {
    // The condition is false for every row, which leaves a result with columns but no rows.
    query_->SQL = "SELECT C_VARCHAR, C_INTEGER, C_MEMO FROM TTipos WHERE 1 = 0";
    query_->Open();
    EXPECT_TRUE(query_->IsEmpty());
    EXPECT_EQ(query_->FieldAsText("C_VARCHAR"), "");
    EXPECT_EQ(query_->FieldAsText("C_INTEGER"), "");
    EXPECT_EQ(query_->FieldAsText("C_MEMO"), "");
    // C_CHAR exists in the table but was not selected, so names are checked against the result's
    // columns even when there is no row.
    EXPECT_EQ(MessageOf([&] { query_->FieldAsText("C_CHAR"); }), "Field 'C_CHAR' not found");
}

} // namespace
} // namespace nuvro

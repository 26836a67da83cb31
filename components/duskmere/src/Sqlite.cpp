/*
 * Wraps a SQLite connection and its statements, reporting failure through return values. A
 * statement is prepared and bound, then either executed with Run or stepped with Next, whose
 * columns are read while it returns true. If preparing failed, binding does nothing and Run and
 * Next return false, so a chain of calls needs no check in between; the column readers need a
 * current row.
 */
#include "Sqlite.h"

namespace duskmere {

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql) {
  if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) m_statement = nullptr;
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_statement); }

SqliteStatement& SqliteStatement::Bind(int index, long long value) {
  if (m_statement) sqlite3_bind_int64(m_statement, index, value);
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once. The UTF-16 overload depends on it, as
  // its converted string is gone after the call.
  if (m_statement) sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, const std::u16string& text) {
  return Bind(index, tav::ToUtf8(text));
}

SqliteStatement& SqliteStatement::Bind(int index, const std::vector<BYTE>& blob) {
  // A null pointer would bind NULL, so an empty blob passes a non-null pointer with length 0.
  if (m_statement)
    sqlite3_bind_blob(m_statement, index, blob.empty() ? "" : static_cast<const void*>(blob.data()),
                      static_cast<int>(blob.size()), SQLITE_TRANSIENT);
  return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
  if (m_statement) sqlite3_bind_null(m_statement, index);
  return *this;
}

void SqliteStatement::Reset() {
  if (!m_statement) return;
  sqlite3_reset(m_statement);
  sqlite3_clear_bindings(m_statement);
  m_last = SQLITE_OK;
}

// A statement that yields a row makes this false, since only SQLITE_DONE counts as success.
// Bindings are cleared either way and must be set again before the next Run.
bool SqliteStatement::Run() {
  if (!m_statement) return false;
  m_last = sqlite3_step(m_statement);
  sqlite3_reset(m_statement);
  sqlite3_clear_bindings(m_statement);
  return m_last == SQLITE_DONE;
}

bool SqliteStatement::Next() {
  if (!m_statement) return false;
  m_last = sqlite3_step(m_statement);
  return m_last == SQLITE_ROW;
}

long long SqliteStatement::Integer(int column) const { return sqlite3_column_int64(m_statement, column); }

std::string SqliteStatement::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(m_statement, column);
  // Asked after the text call, so that the size is that of the UTF-8 form.
  int size = sqlite3_column_bytes(m_statement, column);
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)) : std::string();
}

std::u16string SqliteStatement::Text16(int column) const { return tav::ToUtf16(Text(column)); }

std::vector<BYTE> SqliteStatement::Blob(int column) const {
  const BYTE* data = static_cast<const BYTE*>(sqlite3_column_blob(m_statement, column));
  int size = sqlite3_column_bytes(m_statement, column);
  return data ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>();
}

bool SqliteStatement::IsNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }

bool Sqlite::Open(const std::string& path, bool write) {
  Close();
  int flags = write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
  if (sqlite3_open_v2(path.c_str(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    // SQLite can hand out a connection even when opening fails, and it still has to be closed.
    Close();
    return false;
  }
  return true;
}

// Statements of this connection must be destroyed first, because sqlite3_close refuses while one
// is not finalized.
void Sqlite::Close() {
  if (m_db) sqlite3_close(m_db);
  m_db = nullptr;
}

bool Sqlite::Exec(const char* sql) { return m_db && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

}  // namespace duskmere

// A small owner of a SQLite connection and its prepared statements: the hub's document files.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform.h"

namespace duskmere {

class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, const char* sql);
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  ~SqliteStatement();

  bool Ok() const { return m_statement != nullptr; }
  // Binding, 1-based; chainable.
  SqliteStatement& Bind(int index, long long value);
  SqliteStatement& Bind(int index, const std::string& text);
  SqliteStatement& Bind(int index, const std::u16string& text);
  SqliteStatement& Bind(int index, const std::vector<BYTE>& blob);
  SqliteStatement& BindNull(int index);
  // Ends the rows read so far, for new bindings.
  void Reset();
  // Runs a statement without rows and resets it for the next binding; false on failure.
  bool Run();
  // Steps to the next row: true while one is there.
  bool Next();
  // True when the last Next ended because the rows were all read (not by an error).
  bool Done() const { return m_last == SQLITE_DONE; }

  long long Integer(int column) const;
  std::string Text(int column) const;
  std::u16string Text16(int column) const;
  std::vector<BYTE> Blob(int column) const;
  bool IsNull(int column) const;

 private:
  sqlite3_stmt* m_statement = nullptr;
  int m_last = SQLITE_OK;
};

class Sqlite {
 public:
  Sqlite() = default;
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;
  ~Sqlite() { Close(); }

  // Opens path (UTF-8) for reading, or creates it for writing; false on failure.
  bool Open(const std::string& path, bool write);
  void Close();
  bool Exec(const char* sql);
  sqlite3* Handle() const { return m_db; }

 private:
  sqlite3* m_db = nullptr;
};

}  // namespace duskmere

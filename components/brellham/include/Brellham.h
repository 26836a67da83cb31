// The settings extension (libBrellham.so): remembered folders and other short texts kept by
// key, per company and product, in a small file under the user's configuration folder.
//
//   CBrellham::Initialize(u"Company", u"Product");   // selects and reads the store
//   CBrellham::Set(0, "App.Folder.Workflows", value);  // written to the file at once
//   CBrellham::Get(0, "App.Folder.Workflows", false, &value);
//
// The store is process-wide; each Initialize selects a store (and reads it afresh).
#pragma once

#include "platform.h"

#define BRELLHAM_API __attribute__((visibility("default")))

class BRELLHAM_API CBrellham {
 public:
  // The only scope: the user's own store.
  static constexpr int kUserScope = 0;

  // Selects the store of (company, product) and reads it. A null name counts as empty.
  // Fails with the file's error when an existing store cannot be read.
  static HRESULT Initialize(const OLECHAR* company, const OLECHAR* product);

  // Stores value as text under key and writes the store. The value must convert to text
  // (DISP_E_TYPEMISMATCH otherwise); an empty or null key gives E_INVALIDARG, a scope other
  // than kUserScope E_INVALIDARG, a call before Initialize E_UNEXPECTED.
  static HRESULT Set(int scope, const char* key, const VARIANT& value);

  // Copies the text stored under key into *value (a VT_BSTR; *value is cleared first). A key
  // that holds nothing gives VT_EMPTY and S_FALSE, or HRESULT_FROM_WIN32(ERROR_NOT_FOUND)
  // when mustExist is true. Argument errors as for Set; a null value gives E_POINTER.
  static HRESULT Get(int scope, const char* key, bool mustExist, VARIANT* value);

  // The store's file, empty before Initialize (for diagnostics and tests).
  static std::string StorePath();
};

// Type libraries and late binding: ITypeLib, ITypeInfo and their descriptions, loading
// and registration of type libraries, record information, DispGetIDsOfNames/DispInvoke.
// The binary format read here is the project's own (docs/typelib.md), written by idlc.
#pragma once

#include "tav/interfaces.h"

// Only a forward declaration, because the two GetTypeComp methods need no more than a pointer to
// it. Code that wants to call through that pointer needs a full definition first.
struct ITypeComp;

enum TYPEKIND {
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  TKIND_UNION = 7,
  TKIND_MAX = 8,
};

enum FUNCKIND {
  FUNC_VIRTUAL = 0,
  FUNC_PUREVIRTUAL = 1,
  FUNC_NONVIRTUAL = 2,
  FUNC_STATIC = 3,
  FUNC_DISPATCH = 4,
};

// Each value is a single bit, unlike FUNCKIND, so kinds can be joined in a mask:
// INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF is 12. The result of | is an integer and needs a cast
// before it can be stored in an INVOKEKIND again.
enum INVOKEKIND {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8,
};

// CC_MSCPASCAL and CC_PASCAL are two names for the value 2, so a switch cannot have a case for
// both.
enum CALLCONV {
  CC_FASTCALL = 0,
  CC_CDECL = 1,
  CC_MSCPASCAL = 2,
  CC_PASCAL = 2,
  CC_MACPASCAL = 3,
  CC_STDCALL = 4,
  CC_FPFASTCALL = 5,
  CC_SYSCALL = 6,
  CC_MPWCDECL = 7,
  CC_MPWPASCAL = 8,
  CC_MAX = 9,
};

// Bits for FUNCDESC::wFuncFlags. They are not interchangeable with VARFLAGS: "restricted" is 0x1
// here but 0x80 there, although many of the other positions agree.
enum FUNCFLAGS {
  FUNCFLAG_FRESTRICTED = 0x1,
  FUNCFLAG_FSOURCE = 0x2,
  FUNCFLAG_FBINDABLE = 0x4,
  FUNCFLAG_FREQUESTEDIT = 0x8,
  FUNCFLAG_FDISPLAYBIND = 0x10,
  FUNCFLAG_FDEFAULTBIND = 0x20,
  FUNCFLAG_FHIDDEN = 0x40,
  FUNCFLAG_FUSESGETLASTERROR = 0x80,
  FUNCFLAG_FDEFAULTCOLLELEM = 0x100,
  FUNCFLAG_FUIDEFAULT = 0x200,
  FUNCFLAG_FNONBROWSABLE = 0x400,
  FUNCFLAG_FREPLACEABLE = 0x800,
  FUNCFLAG_FIMMEDIATEBIND = 0x1000,
};

enum VARKIND {
  VAR_PERINSTANCE = 0,
  VAR_STATIC = 1,
  VAR_CONST = 2,
  VAR_DISPATCH = 3,
};

enum VARFLAGS {
  VARFLAG_FREADONLY = 0x1,
  VARFLAG_FSOURCE = 0x2,
  VARFLAG_FBINDABLE = 0x4,
  VARFLAG_FREQUESTEDIT = 0x8,
  VARFLAG_FDISPLAYBIND = 0x10,
  VARFLAG_FDEFAULTBIND = 0x20,
  VARFLAG_FHIDDEN = 0x40,
  VARFLAG_FRESTRICTED = 0x80,
  VARFLAG_FDEFAULTCOLLELEM = 0x100,
  VARFLAG_FUIDEFAULT = 0x200,
  VARFLAG_FNONBROWSABLE = 0x400,
  VARFLAG_FREPLACEABLE = 0x800,
  VARFLAG_FIMMEDIATEBIND = 0x1000,
};

// Bits for TYPEATTR::wTypeFlags; the highest, 0x4000, still fits its 16-bit WORD. "Hidden" is 0x10
// here, 0x40 in FUNCFLAGS and VARFLAGS, and 0x4 in LIBFLAGS, so test a flag word only with its own
// enum.
enum TYPEFLAGS {
  TYPEFLAG_FAPPOBJECT = 0x1,
  TYPEFLAG_FCANCREATE = 0x2,
  TYPEFLAG_FLICENSED = 0x4,
  TYPEFLAG_FPREDECLID = 0x8,
  TYPEFLAG_FHIDDEN = 0x10,
  TYPEFLAG_FCONTROL = 0x20,
  TYPEFLAG_FDUAL = 0x40,
  TYPEFLAG_FNONEXTENSIBLE = 0x80,
  TYPEFLAG_FOLEAUTOMATION = 0x100,
  TYPEFLAG_FRESTRICTED = 0x200,
  TYPEFLAG_FAGGREGATABLE = 0x400,
  TYPEFLAG_FREPLACEABLE = 0x800,
  TYPEFLAG_FDISPATCHABLE = 0x1000,
  TYPEFLAG_FREVERSEBIND = 0x2000,
  TYPEFLAG_FPROXY = 0x4000,
};

#define IMPLTYPEFLAG_FDEFAULT 0x1
#define IMPLTYPEFLAG_FSOURCE 0x2
#define IMPLTYPEFLAG_FRESTRICTED 0x4
#define IMPLTYPEFLAG_FDEFAULTVTABLE 0x8

#define PARAMFLAG_NONE 0x00
#define PARAMFLAG_FIN 0x01
#define PARAMFLAG_FOUT 0x02
#define PARAMFLAG_FLCID 0x04
#define PARAMFLAG_FRETVAL 0x08
#define PARAMFLAG_FOPT 0x10
#define PARAMFLAG_FHASDEFAULT 0x20
#define PARAMFLAG_FHASCUSTDATA 0x40

#define IDLFLAG_NONE PARAMFLAG_NONE
#define IDLFLAG_FIN PARAMFLAG_FIN
#define IDLFLAG_FOUT PARAMFLAG_FOUT
#define IDLFLAG_FLCID PARAMFLAG_FLCID
#define IDLFLAG_FRETVAL PARAMFLAG_FRETVAL

enum SYSKIND {
  SYS_WIN16 = 0,
  SYS_WIN32 = 1,
  SYS_MAC = 2,
  SYS_WIN64 = 3,
};

enum LIBFLAGS {
  LIBFLAG_FRESTRICTED = 0x1,
  LIBFLAG_FCONTROL = 0x2,
  LIBFLAG_FHIDDEN = 0x4,
  LIBFLAG_FHASDISKIMAGE = 0x8,
};

enum REGKIND {
  REGKIND_DEFAULT = 0,
  REGKIND_REGISTER = 1,
  REGKIND_NONE = 2,
};

// By Automation convention this id names no member; passing it to ITypeInfo::GetDocumentation asks
// about the type itself.
#define MEMBERID_NIL DISPID_UNKNOWN

// The cast is needed because the literal is above the int32_t range. The sign bit makes it a
// failure code; its facility is 2 (FACILITY_DISPATCH) and its code 0x8017.
inline constexpr HRESULT TYPE_E_FIELDNOTFOUND = static_cast<HRESULT>(0x80028017u);

// TYPEDESC and ARRAYDESC refer to each other. TYPEDESC holds only a pointer, so this declaration
// is enough for it, while ARRAYDESC embeds a TYPEDESC by value and must come after it.
struct ARRAYDESC;

// A tagged union that can nest: read vt first, since it alone tells which member is valid. A
// pointer to a pointer to a 32-bit integer is VT_PTR, whose lptdesc is VT_PTR, whose lptdesc is
// VT_I4, where the chain ends and the union carries nothing.
struct TYPEDESC {
  union {
    TYPEDESC* lptdesc;   // VT_PTR, VT_SAFEARRAY: the pointed-to or element type
    ARRAYDESC* lpadesc;  // VT_CARRAY
    HREFTYPE hreftype;   // VT_USERDEFINED
  };
  VARTYPE vt;
};

struct ARRAYDESC {
  TYPEDESC tdescElem;
  USHORT cDims;
  // Declared with one element but followed in memory by cDims of them, so sizeof(ARRAYDESC) covers
  // one dimension only. A copy needs sizeof(ARRAYDESC) + (cDims - 1) * sizeof(SAFEARRAYBOUND)
  // bytes.
  SAFEARRAYBOUND rgbounds[1];
};

struct PARAMDESCEX {
  ULONG cBytes;
  VARIANTARG varDefaultValue;
};
typedef PARAMDESCEX* LPPARAMDESCEX;

struct PARAMDESC {
  LPPARAMDESCEX pparamdescex;  // set when wParamFlags has PARAMFLAG_FHASDEFAULT
  USHORT wParamFlags;
};

struct IDLDESC {
  ULONG_PTR dwReserved;
  USHORT wIDLFlags;
};

struct ELEMDESC {
  TYPEDESC tdesc;
  // Both members start with a pointer-sized field followed by a USHORT, so wIDLFlags and
  // wParamFlags overlay each other. That is why the IDLFLAG names can simply be the PARAMFLAG
  // values.
  union {
    IDLDESC idldesc;
    PARAMDESC paramdesc;
  };
};
typedef ELEMDESC* LPELEMDESC;

struct TYPEATTR {
  GUID guid;
  LCID lcid;
  DWORD dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  LPOLESTR lpstrSchema;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  // The three counts bound the zero-based indexes of GetFuncDesc, GetVarDesc and
  // GetRefTypeOfImplType: with cFuncs 3 the valid function indexes are 0 to 2.
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD cbSizeVft;
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  // Has a meaning only when typekind is TKIND_ALIAS; it then describes the type that the alias
  // stands for.
  TYPEDESC tdescAlias;
  IDLDESC idldescType;
};
typedef TYPEATTR* LPTYPEATTR;

struct FUNCDESC {
  MEMBERID memid;
  SCODE* lprgscode;
  // Points to cParams elements. The return type is not among them; it is in elemdescFunc.
  ELEMDESC* lprgelemdescParam;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  SHORT cParams;
  SHORT cParamsOpt;
  // A byte offset into the virtual table, not a slot number. With 8-byte pointers the first method
  // after the seven of IDispatch is at 56.
  SHORT oVft;
  SHORT cScodes;
  ELEMDESC elemdescFunc;
  WORD wFuncFlags;
};
typedef FUNCDESC* LPFUNCDESC;

struct VARDESC {
  MEMBERID memid;
  LPOLESTR lpstrSchema;
  // varkind decides which member is valid. Reading lpvarValue of a VAR_PERINSTANCE field would
  // treat a record offset as an address.
  union {
    ULONG oInst;           // VAR_PERINSTANCE: offset in the record
    VARIANT* lpvarValue;   // VAR_CONST: the value
  };
  ELEMDESC elemdescVar;
  WORD wVarFlags;
  VARKIND varkind;
};
typedef VARDESC* LPVARDESC;

struct TLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
};
typedef TLIBATTR* LPTLIBATTR;

// The order of the methods is the layout of the virtual table, which callers and implementers
// compiled separately both rely on. Adding, removing or moving a method shifts the slots after it.
struct ITypeInfo : IUnknown {
  STDMETHOD(GetTypeAttr)(TYPEATTR** ppTypeAttr) = 0;
  STDMETHOD(GetTypeComp)(ITypeComp** ppTComp) = 0;
  STDMETHOD(GetFuncDesc)(UINT index, FUNCDESC** ppFuncDesc) = 0;
  STDMETHOD(GetVarDesc)(UINT index, VARDESC** ppVarDesc) = 0;
  // The caller supplies room for cMaxNames strings and frees the ones returned, whose number comes
  // back in pcNames. For a function the member's own name comes first and its parameter names
  // follow.
  STDMETHOD(GetNames)(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) = 0;
  STDMETHOD(GetRefTypeOfImplType)(UINT index, HREFTYPE* pRefType) = 0;
  STDMETHOD(GetImplTypeFlags)(UINT index, INT* pImplTypeFlags) = 0;
  STDMETHOD(GetIDsOfNames)(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;
  STDMETHOD(Invoke)(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                    EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
  STDMETHOD(GetDocumentation)(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                              BSTR* pBstrHelpFile) = 0;
  STDMETHOD(GetDllEntry)(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName,
                         WORD* pwOrdinal) = 0;
  // Turns a reference from GetRefTypeOfImplType or TYPEDESC::hreftype into type information. A
  // reference has a meaning only for the ITypeInfo it came from, so ask that same object.
  STDMETHOD(GetRefTypeInfo)(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;
  STDMETHOD(AddressOfMember)(MEMBERID memid, INVOKEKIND invKind, PVOID* ppv) = 0;
  STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj) = 0;
  STDMETHOD(GetMops)(MEMBERID memid, BSTR* pBstrMops) = 0;
  STDMETHOD(GetContainingTypeLib)(ITypeLib** ppTLib, UINT* pIndex) = 0;
  // The three release methods return what GetTypeAttr, GetFuncDesc and GetVarDesc handed out. Give
  // each description back to the object that produced it, before dropping the last reference to
  // that object, and do not use its pointers afterwards.
  STDMETHOD_(void, ReleaseTypeAttr)(TYPEATTR* pTypeAttr) = 0;
  STDMETHOD_(void, ReleaseFuncDesc)(FUNCDESC* pFuncDesc) = 0;
  STDMETHOD_(void, ReleaseVarDesc)(VARDESC* pVarDesc) = 0;
};
// Must stand before the first IidOf<ITypeInfo>(), such as the one that sets IID_ITypeInfo below,
// because the primary trait template has no definition.
TAV_INTERFACE_ID(ITypeInfo, "00020401-0000-0000-C000-000000000046");
typedef ITypeInfo* LPTYPEINFO;

struct ITypeLib : IUnknown {
  STDMETHOD_(UINT, GetTypeInfoCount)() = 0;
  STDMETHOD(GetTypeInfo)(UINT index, ITypeInfo** ppTInfo) = 0;
  STDMETHOD(GetTypeInfoType)(UINT index, TYPEKIND* pTKind) = 0;
  STDMETHOD(GetTypeInfoOfGuid)(REFGUID guid, ITypeInfo** ppTinfo) = 0;
  STDMETHOD(GetLibAttr)(TLIBATTR** ppTLibAttr) = 0;
  STDMETHOD(GetTypeComp)(ITypeComp** ppTComp) = 0;
  // The index is signed because, by Automation convention, -1 asks for the documentation of the
  // library itself.
  STDMETHOD(GetDocumentation)(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                              BSTR* pBstrHelpFile) = 0;
  STDMETHOD(IsName)(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) = 0;
  // pcFound goes both ways: on entry it holds the room in ppTInfo and rgMemId, on return the
  // number of matches stored.
  STDMETHOD(FindName)(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                      USHORT* pcFound) = 0;
  STDMETHOD_(void, ReleaseTLibAttr)(TLIBATTR* pTLibAttr) = 0;
};
TAV_INTERFACE_ID(ITypeLib, "00020402-0000-0000-C000-000000000046");
typedef ITypeLib* LPTYPELIB;

inline constexpr IID IID_ITypeInfo = IidOf<ITypeInfo>();
inline constexpr IID IID_ITypeLib = IidOf<ITypeLib>();

// Proxy/stub classes written under HKCR\Interface\{IID} by RegisterTypeLib.
inline constexpr CLSID CLSID_PSDispatch = tav::MakeGuid("00020420-0000-0000-C000-000000000046");
inline constexpr CLSID CLSID_PSOAInterface = tav::MakeGuid("00020424-0000-0000-C000-000000000046");

// Loading. A file that starts with the type-library signature is read as such; any other
// file is opened as a module and its resource u"TYPELIB" 1 is read. Loading never writes
// the registry (REGKIND_REGISTER of LoadTypeLibEx does).
STDAPI LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib);
STDAPI LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib);
// HKCR\TypeLib\{LIBID}\<major>.<minor>\<lcid>\win64: the same major version and the
// highest minor version at least wVerMinor; lcid falls back to its language, then 0.
STDAPI LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib);
// On success the path is a BSTR that the caller frees.
STDAPI QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid, BSTR* lpbstrPathName);

// Registration under HKCR\TypeLib and HKCR\Interface.
STDAPI RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
STDAPI UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind);

// Records.
STDAPI GetRecordInfoFromTypeInfo(ITypeInfo* pTypeInfo, IRecordInfo** ppRecInfo);
STDAPI GetRecordInfoFromGuids(REFGUID rGuidTypeLib, ULONG uVerMajor, ULONG uVerMinor, LCID lcid,
                              REFGUID rGuidTypeInfo, IRecordInfo** ppRecInfo);

// IDispatch over type information.
STDAPI DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames, DISPID* rgdispid);
// _this must be an interface pointer whose virtual table is the one ptinfo describes. Arguments in
// pparams are stored last to first: for f(a, b, c), rgvarg[2] is a and rgvarg[0] is c, and
// puArgErr gives an index into that reversed array.
STDAPI DispInvoke(void* _this, ITypeInfo* ptinfo, DISPID dispidMember, WORD wFlags, DISPPARAMS* pparams,
                  VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr);

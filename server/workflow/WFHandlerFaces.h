// The workflow handler's faces whose members share a signature with another face's
// (_NewEnum, Count): each face answers its own through a member of the handler H, so every
// face keeps its own behaviour although one object carries them all.
#pragma once

#include "Tavrelix.h"
#include "atl/atl.h"

// A face without an enumeration of its own.
template <class I, const IID* piid>
class CWFEnumlessFace : public ATL::IDispatchImpl<I, piid, &LIBID_Tavrelix, 9, 0> {
 public:
  STDMETHOD(get__NewEnum)(IUnknown** /*ppNewEnum*/) override { return E_NOTIMPL; }
};

template <class H>
class CWFStepsFace : public ATL::IDispatchImpl<IWFSteps, &IID_IWFSteps, &LIBID_Tavrelix, 9, 0> {
 public:
  STDMETHOD(get__NewEnum)(IUnknown** ppNewEnum) override { return static_cast<H*>(this)->StepsEnum(ppNewEnum); }
  STDMETHOD(get_Item)(LONG Index, IWFStep** WFStep) override { return static_cast<H*>(this)->StepsItem(Index, WFStep); }
  STDMETHOD(get_Count)(LONG* Count) override { return static_cast<H*>(this)->StepsCount(Count); }
};

template <class H>
class CWFObjectsFace : public ATL::IDispatchImpl<IWFObjects, &IID_IWFObjects, &LIBID_Tavrelix, 9, 0> {
 public:
  STDMETHOD(get__NewEnum)(IUnknown** ppNewEnum) override { return static_cast<H*>(this)->ObjectsEnum(ppNewEnum); }
  STDMETHOD(get_Item)(LONG Index, IWFObject** WFObject) override {
    return static_cast<H*>(this)->ObjectsItem(Index, WFObject);
  }
  STDMETHOD(get_Count)(LONG* Count) override { return static_cast<H*>(this)->ObjectsCount(Count); }
  STDMETHOD(ItemByUniqueID)(LONG ID, IWFObject** WFObject) override {
    return static_cast<H*>(this)->ObjectsItemByID(ID, WFObject);
  }
};

template <class H>
class CWFInfoTagsFace : public ATL::IDispatchImpl<IWFInfoTags, &IID_IWFInfoTags, &LIBID_Tavrelix, 9, 0> {
 public:
  STDMETHOD(get__NewEnum)(IUnknown** ppNewEnum) override { return static_cast<H*>(this)->TagsEnum(ppNewEnum); }
  STDMETHOD(get_Item)(LONG Index, IWFInfoTag** WFInfoTag) override {
    return static_cast<H*>(this)->TagsItem(Index, WFInfoTag);
  }
  STDMETHOD(get_Count)(LONG* Count) override { return static_cast<H*>(this)->TagsCount(Count); }
};

// CWFHandler's descriptions and information: the description, its metadata, steps,
// objects and barcode, the run's information tags, and what a run is doing with a page or step.
// Part of the handler template; included by WFHandler.h.
#pragma once

#include "WFHandler.h"

// Answers client calls about the current workflow: its name, file, origin, metadata, steps,
// objects, barcode and information tags, and what a run is busy with. Data comes from two sources,
// the description returned by Description() and the hub's m_iWFCreator, and hub objects go out
// wrapped as child objects made by CreateChild. The public methods trace, check their arguments
// and leave shared work to the private helpers towards the end. Calls that need a description
// answer WORKFLOW_INVALID_ERR when there is none, while counts and enumerations treat that as
// empty. Adding steps or objects and saving under a chosen file name are possible only when the
// handler owns its hub.
template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::get_FriendlyName(BSTR* Name) {
  TAV_TRACE("WFDescInfo.get_FriendlyName", "Name=0x%x", Name);
  if (!Name) TAV_RETURN(E_POINTER);
  *Name = nullptr;
  ATL::CComVariant value;
  HRESULT hr = ReadMetaData(kFriendlyName, &value);
  // Only a text is a name; a client may have stored another value under "fname".
  if (SUCCEEDED(hr) && value.vt != VT_BSTR) hr = DISP_E_TYPEMISMATCH;
  if (SUCCEEDED(hr)) {
    *Name = value.bstrVal;
    // The string now belongs to the caller; marking the variant empty keeps its destructor from
    // freeing it.
    value.vt = VT_EMPTY;
  }
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::put_FriendlyName(BSTR Name) {
  TAV_TRACE("WFDescInfo.put_FriendlyName", "Name=%ws", Name);
  if (!Name || !*Name) TAV_RETURN(E_INVALIDARG);
  DM::IP<DM::IDMWFDescription> description = Description();
  if (!description) TAV_RETURN(HRESULT{WORKFLOW_INVALID_ERR});
  ATL::CComVariant value(Name);
  // The name enters the description first, because Save below writes that same description to the
  // file.
  HRESULT hr = WriteMetaData(kFriendlyName, value);
  ATL::CComBSTR file;
  // FileName succeeds with no text for a workflow that is not user-defined, so an empty file here
  // means there is nothing to save and the call still succeeds.
  if (SUCCEEDED(hr)) hr = FileName(&file);
  // A workflow read from a file gets the new name in its file at once.
  if (SUCCEEDED(hr) && file.Length() > 0) hr = m_iWorkflow->Save(file, description, nullptr, 0, false);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::get_FileName(BSTR* FileName) {
  TAV_TRACE("WFDescInfo.get_FileName", "FileName=0x%x", FileName);
  TAV_RETURN(this->FileName(FileName));
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::get_Origin(WFORIGIN* Origin) {
  TAV_TRACE("WFDescInfo.get_Origin", "Origin=0x%x", Origin);
  TAV_RETURN(this->Origin(Origin));
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::get_StepCount(LONG* Count) {
  TAV_TRACE("WFDescInfo.get_StepCount", "Count=0x%x", Count);
  TAV_RETURN(StepCount(Count));
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::get_PageInWF(LONG PageIndex, VARIANT_BOOL* InWF) {
  TAV_TRACE("WFDescInfo.get_PageInWF", "PageIndex=%i, InWF=0x%x", PageIndex, InWF);
  // The member pointer chooses what the shared helper counts: uses of the page by the workflow
  // here, running jobs in get_PageBusy.
  TAV_RETURN(PageAtIndexCounted(&DM::IDMWFCreator::CountPageUses, PageIndex, InWF));
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::get_PageInWFByID(LONG UniqueID, VARIANT_BOOL* InWF) {
  TAV_TRACE("WFDescInfo.get_PageInWFByID", "UniqueID=%i, InWF=0x%x", UniqueID, InWF);
  TAV_RETURN(PageCounted(&DM::IDMWFCreator::CountPageUses, UniqueID, InWF));
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::get_BarcodeCompatible(VARIANT_BOOL* Compatible) {
  TAV_TRACE("WFDescInfo.get_BarcodeCompatible", "Compatible=0x%x", Compatible);
  if (!Compatible) TAV_RETURN(E_POINTER);
  *Compatible = VARIANT_FALSE;
  WFORIGIN origin = WO_UNKNOWN;
  HRESULT hr = Origin(&origin);
  // Only a user-defined workflow is put to the barcode object; another origin is a plain "no" with
  // S_OK. A failed Origin skips this return and its error reaches the caller through the last
  // line.
  if (SUCCEEDED(hr) && origin != WO_USERDEFINED) TAV_RETURN(S_OK);
  ATL::CComBSTR file;
  DM::IP<DM::IDMWFBarcode> barcode;
  if (SUCCEEDED(hr)) hr = BarcodeFace(file, barcode);
  bool compatible = false;
  if (SUCCEEDED(hr)) hr = barcode->IsCompatible(file, &compatible);
  if (SUCCEEDED(hr) && compatible) *Compatible = VARIANT_TRUE;
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::SetMetaData(BSTR Name, VARIANT Value) {
  TAV_TRACE("WFDescInfo.SetMetaData", "Name=%ws, Value=%i", Name, Value.vt);
  // Parameter names in the bag are narrow strings, so the client's wide name is converted first.
  HRESULT hr = WriteMetaData(Narrow(Name), Value);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::GetMetaData(BSTR Name, VARIANT* Value) {
  TAV_TRACE("WFDescInfo.GetMetaData", "Name=%ws, Value=0x%x", Name, Value);
  HRESULT hr = ReadMetaData(Narrow(Name), Value);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::QueryWFParam(BSTR Name, VARIANT* Value) {
  TAV_TRACE("WFDescInfo.QueryWFParam", "Name=%i, pValue=0x%x", Name, Value);
  TAV_RETURN(ReadWFParam(Name, Value));
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::QueryStepInfo(LONG StepIndex, VARIANT_BOOL* UserInteractive, BSTR* StepIID, WFSTEP_TYPE* StepID) {
  TAV_TRACE("WFDescInfo.QueryStepInfo", "StepIndex=%i, UserInteractive=0x%x, StepIID=0x%x, StepID=0x%x", StepIndex,
            UserInteractive, StepIID, StepID);
  if (!UserInteractive || !StepIID || !StepID) TAV_RETURN(E_POINTER);
  DM::IP<DM::IDMWFDescription> description = Description();
  if (!description) TAV_RETURN(HRESULT{WORKFLOW_INVALID_ERR});
  DM::IP<DM::IDMWFStep> step;
  LONG first = 0, last = 0;
  HRESULT hr = description->GetStep(StepIndex, &step);
  if (SUCCEEDED(hr)) hr = step->GetActivityRange(&first, &last);
  LONG i = first;
  // The index itself carries the answer. With activities 4 to 6 and the one at 5 waiting, the loop
  // breaks at i = 5, which is within the range and gives VARIANT_TRUE; with none waiting it ends
  // at i = 7, past last, and gives VARIANT_FALSE.
  for (; SUCCEEDED(hr) && i <= last; ++i) {
    DM::IP<DM::IDMWFActivity> activity;
    LONG state = 0;
    hr = description->GetActivity(i, &activity);
    if (SUCCEEDED(hr)) hr = activity->GetState(&state);
    if (SUCCEEDED(hr) && state == 5) break;  // waits for the user
  }
  *UserInteractive = i <= last ? VARIANT_TRUE : VARIANT_FALSE;
  DM::IP<DM::IDMComponent> component;
  GUID clsid = GUID_NULL;
  if (SUCCEEDED(hr)) hr = step->GetComponent(&component);
  if (SUCCEEDED(hr)) hr = ComponentClass(component, true, &clsid);
  BSTR text = nullptr;
  // The text is made last, so no later step can fail and leave it without an owner. StepIID and
  // StepID are written together on success, and the caller then owns the string.
  if (SUCCEEDED(hr)) hr = ClassText(clsid, &text);
  if (SUCCEEDED(hr)) {
    *StepIID = text;
    *StepID = StepTypeFromCLSID(&clsid);
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::PrintBarcode() {
  TAV_TRACE("WFDescInfo.PrintBarcode", "");
  ATL::CComBSTR file;
  DM::IP<DM::IDMWFBarcode> barcode;
  // UserDefinedBarcode both checks the origin and fills in file and barcode, so neither may be
  // used unless it succeeded.
  HRESULT hr = UserDefinedBarcode(file, barcode);
  if (SUCCEEDED(hr)) hr = barcode->Print(file);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::SaveBarcode(BSTR* FileName) {
  TAV_TRACE("WFDescInfo.SaveBarcode", "FileName=0x%x", FileName);
  if (!FileName) TAV_RETURN(E_POINTER);
  ATL::CComBSTR file;
  DM::IP<DM::IDMWFBarcode> barcode;
  HRESULT hr = UserDefinedBarcode(file, barcode);
  // The buffer works both ways: it brings the caller's name to the barcode's Save and afterwards
  // holds the text returned to the caller. It starts zeroed, so a shorter name copied without its
  // terminator is still terminated.
  OLECHAR buffer[kPathChars] = {};
  // A null string counts as length 0, which leaves the buffer empty for Save.
  const UINT given = *FileName ? SysStringLen(*FileName) : 0;
  if (SUCCEEDED(hr) && given >= kPathChars) hr = E_INVALIDARG;  // a name that does not fit is refused, never cut
  if (SUCCEEDED(hr)) std::copy(*FileName, *FileName + given, buffer);
  if (SUCCEEDED(hr)) hr = barcode->Save(file, buffer, kPathChars);
  BSTR written = nullptr;
  if (SUCCEEDED(hr)) {
    // The copy is made before the caller's string is touched, so running out of memory leaves
    // FileName as it was.
    written = SysAllocString(buffer);
    if (!written) hr = E_OUTOFMEMORY;
  }
  if (SUCCEEDED(hr)) {
    // FileName is an in-out string: the old one is freed here and the caller takes over the new
    // one.
    SysFreeString(*FileName);
    *FileName = written;
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::QueryInfoTagsSeverity(WFSEVERITY* WFISeverity) {
  TAV_TRACE("WFDescInfo.QueryInfoTagsSeverity", "WFISeverity=0x%x", WFISeverity);
  if (!WFISeverity) TAV_RETURN(E_POINTER);
  *WFISeverity = WFS_UNKNOWN;
  // The highest class that holds a tag.
  static constexpr std::pair<LONG, WFSEVERITY> kClasses[] = {
      {DM::DM_TAG_ERROR, WFS_ERROR}, {DM::DM_TAG_WARNING, WFS_WARNING}, {DM::DM_TAG_INFO, WFS_INFO}};
  HRESULT hr = S_OK;
  // The table runs from worst to mildest and the loop stops at the first class with a tag. With no
  // errors and three warnings the answer is WFS_WARNING and information tags are not counted; with
  // no tags it stays WFS_UNKNOWN and the call succeeds.
  for (const auto& [mask, severity] : kClasses) {
    LONG count = 0;
    hr = m_iWFCreator->CountInfoTags(mask, &count);
    if (FAILED(hr)) break;
    if (count) {
      *WFISeverity = severity;
      break;
    }
  }
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::get_WFSteps(IWFSteps** Steps) {
  TAV_TRACE("WFDescInfo.get_WFSteps", "Steps=0x%x", Steps);
  // The collections are not separate objects: the handler carries these faces itself, and their
  // calls come back to StepsItem, StepsCount and the like.
  TAV_RETURN(Face(IID_IWFSteps, Steps));
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::get_WFObjects(IWFObjects** Objects) {
  TAV_TRACE("WFDescInfo.get_WFObjects", "Objects=0x%x", Objects);
  TAV_RETURN(Face(IID_IWFObjects, Objects));
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::get_WFInfoTags(IWFInfoTags** InfoTags) {
  TAV_TRACE("WFDescInfo.get_WFInfoTags", "InfoTags=0x%x", InfoTags);
  TAV_RETURN(Face(IID_IWFInfoTags, InfoTags));
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::get_AvailableWFStepCLSIDs(SAFEARRAY** CLSIDs) {
  TAV_TRACE("WFDescInfo.get_AvailableWFStepCLSIDs", "CLSIDs=0x%x", CLSIDs);
  if (!CLSIDs) TAV_RETURN(E_POINTER);
  *CLSIDs = nullptr;
  std::vector<GUID> classes;
  HRESULT hr = AvailableStepClasses(classes);
  SAFEARRAY* array = nullptr;
  if (SUCCEEDED(hr)) {
    // The array counts from 0, and when there are no classes the caller gets an empty array, not a
    // null one.
    SAFEARRAYBOUND bound{static_cast<ULONG>(classes.size()), 0};
    array = SafeArrayCreate(VT_BSTR, 1, &bound);
    if (!array) hr = E_OUTOFMEMORY;
  }
  for (LONG i = 0; SUCCEEDED(hr) && i < static_cast<LONG>(classes.size()); ++i) {
    ATL::CComBSTR text;
    hr = ClassText(classes[static_cast<size_t>(i)], &text);
    // SafeArrayPutElement stores its own copy of a string, so text may free its copy at the end of
    // the pass.
    if (SUCCEEDED(hr)) hr = SafeArrayPutElement(array, &i, text.m_str);
  }
  // Only a completely filled array is handed over. After a failure the array is destroyed together
  // with the strings already in it.
  if (SUCCEEDED(hr))
    *CLSIDs = array;
  else if (array)
    SafeArrayDestroy(array);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::AddWFStep(BSTR StepCLSID, IWFStep** Step) {
  TAV_TRACE("WFHandler.AddWFStep", "StepCLSID=%ws, Step=0x%x", StepCLSID, Step);
  GUID stepClass = GUID_NULL;
  DM::IP<DM::IDMWFDescription> description;
  // EditCheck also sets Step to null and fetches the description, so the calls below need no
  // checks of their own.
  HRESULT hr = EditCheck(StepCLSID, Step, stepClass, description);
  LONG number = -1;
  DM::IP<DM::IDMWFStep> step;
  // Only the result matters here: number is not read afterwards, but a failure stops the call
  // before the description is changed.
  if (SUCCEEDED(hr)) hr = m_iDLMManager->QueryObject(DM::CLSID_DMWFCreator, stepClass, &number);
  if (SUCCEEDED(hr)) hr = description->InsertStep(stepClass, -3, &step);
  if (SUCCEEDED(hr)) hr = CreateWFStep(step, Step);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::AddWFObject(BSTR ObjectCLSID, IWFObject** Object) {
  TAV_TRACE("WFHandler.AddWFObject", "ObjectCLSID=%ws, Object=0x%x", ObjectCLSID, Object);
  GUID objectClass = GUID_NULL;
  DM::IP<DM::IDMWFDescription> description;
  HRESULT hr = EditCheck(ObjectCLSID, Object, objectClass, description);
  LONG id = -1;
  DM::IP<DM::IDMWFObject> object;
  // The object is known only by its ID at first: AddObject gives the ID, AttachObject uses it, and
  // GetObjectByID then fetches the object to be wrapped.
  if (SUCCEEDED(hr)) hr = description->AddObject(DM::GUID_WFObjectCategory, objectClass, &id);
  if (SUCCEEDED(hr)) hr = description->AttachObject(id, 1, -1);
  if (SUCCEEDED(hr)) hr = description->GetObjectByID(id, &object);
  if (SUCCEEDED(hr)) hr = CreateWFObject(object, Object);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::Save(BSTR FileName, BSTR FriendlyName) {
  TAV_TRACE("WFDescInfo.Save", "FileName=%ws, FriendlyName=%ws", FileName, FriendlyName);
  if (!FileName || !*FileName) TAV_RETURN(E_INVALIDARG);
  // As in EditCheck, a handler that does not own its hub refuses the call.
  if (!m_bOwnHub) TAV_RETURN(E_NOTIMPL);
  DM::IP<DM::IDMWFDescription> description = Description();
  if (!description) TAV_RETURN(HRESULT{WORKFLOW_INVALID_ERR});
  HRESULT hr = S_OK;
  // A missing or empty friendly name leaves the stored one alone. A given one must be written
  // before the save to be part of the file.
  if (FriendlyName && *FriendlyName) hr = WriteMetaData(kFriendlyName, ATL::CComVariant(FriendlyName));
  if (SUCCEEDED(hr)) hr = m_iWorkflow->Save(FileName, description, nullptr, 0, false);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT CWFHandler<Owner>::StepsItem(LONG Index, IWFStep** WFStep) {
  TAV_TRACE("WFSteps.get_Item", "Index=%i, WFStep=0x%x", Index, WFStep);
  DM::IP<DM::IDMWFDescription> description = Description();
  if (!description) TAV_RETURN(HRESULT{WORKFLOW_INVALID_ERR});
  DM::IP<DM::IDMWFStep> step;
  // The index is not checked here; GetStep decides whether it is valid and its error goes to the
  // client.
  HRESULT hr = description->GetStep(Index, &step);
  if (SUCCEEDED(hr)) hr = CreateWFStep(step, WFStep);
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT CWFHandler<Owner>::StepsEnum(IUnknown** ppNewEnum) {
  TAV_TRACE("WFSteps.get__NewEnum", "ppNewEnum=0x%x", ppNewEnum);
  DM::IP<DM::IDMWFDescription> description = Description();
  LONG count = 0;
  // Without a description the count stays 0, so the enumerator is empty and the lambda, which uses
  // the description unchecked, is not called.
  if (description) StepCount(&count);
  TAV_RETURN(EnumerateItems(count, [&](LONG i, IDispatch** item) {
    DM::IP<DM::IDMWFStep> step;
    HRESULT hr = description->GetStep(i, &step);
    // The cast holds only while IWFStep has IDispatch as its first base, so that both pointers are
    // the same address. The same goes for the object and tag enumerations.
    return SUCCEEDED(hr) ? CreateWFStep(step, reinterpret_cast<IWFStep**>(item)) : hr;
  }, ppNewEnum));
}

template <class Owner>
HRESULT CWFHandler<Owner>::ObjectsCount(LONG* Count) {
  TAV_TRACE("WFObjects.get_Count", "Count=0x%x", Count);
  if (!Count) TAV_RETURN(E_POINTER);
  *Count = 0;
  DM::IP<DM::IDMWFDescription> description = Description();
  // No description means no objects, so the count of 0 set above is a valid answer.
  TAV_RETURN(description ? description->GetObjectCount(Count) : S_OK);
}

template <class Owner>
HRESULT CWFHandler<Owner>::ObjectsItem(LONG Index, IWFObject** WFObject) {
  TAV_TRACE("WFObjects.get_Item", "Index=%i, WFObject=0x%x", Index, WFObject);
  DM::IP<DM::IDMWFDescription> description = Description();
  if (!description) TAV_RETURN(HRESULT{WORKFLOW_INVALID_ERR});
  DM::IP<DM::IDMWFObject> object;
  // The index is a position in the description; ObjectsItemByID takes the object's ID instead, and
  // the two are not interchangeable.
  HRESULT hr = description->GetObjectAt(Index, &object);
  if (SUCCEEDED(hr)) hr = CreateWFObject(object, WFObject);
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT CWFHandler<Owner>::ObjectsItemByID(LONG ID, IWFObject** WFObject) {
  TAV_TRACE("WFObjects.get_ItemByUniqueID", "ID=%i, WFObject=0x%x", ID, WFObject);
  DM::IP<DM::IDMWFDescription> description = Description();
  if (!description) TAV_RETURN(HRESULT{WORKFLOW_INVALID_ERR});
  DM::IP<DM::IDMWFObject> object;
  HRESULT hr = description->GetObjectByID(ID, &object);
  if (SUCCEEDED(hr)) hr = CreateWFObject(object, WFObject);
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT CWFHandler<Owner>::ObjectsEnum(IUnknown** ppNewEnum) {
  TAV_TRACE("WFObjects.get__NewEnum", "ppNewEnum=0x%x", ppNewEnum);
  DM::IP<DM::IDMWFDescription> description = Description();
  DM::IP<DM::ICVVector> objects;
  LONG count = 0;
  // The vector is fetched once and read by position below. If it cannot be had, the count stays 0
  // and the client gets an empty enumerator.
  if (description && SUCCEEDED(description->GetObjects(&objects)) && objects) objects->Count(&count);
  TAV_RETURN(EnumerateItems(count, [&](LONG i, IDispatch** item) {
    DM::IP<DM::IDMWFObject> object;
    HRESULT hr = VectorItem(objects, i, object);
    return SUCCEEDED(hr) ? CreateWFObject(object, reinterpret_cast<IWFObject**>(item)) : hr;
  }, ppNewEnum));
}

template <class Owner>
HRESULT CWFHandler<Owner>::TagsCount(LONG* Count) {
  TAV_TRACE("WFInfoTags.get_Count", "Count=0x%x", Count);
  if (!Count) TAV_RETURN(E_POINTER);
  TAV_RETURN(m_iWFCreator->CountInfoTags(DM::DM_TAG_ALL, Count));
}

// Presents the tags as one list with errors first, then warnings, then information. The index is
// reduced by the size of each class it passes: with 2 errors and 3 warnings, index 3 becomes
// warning 1 and index 6 becomes information tag 1.
template <class Owner>
HRESULT CWFHandler<Owner>::TagsItem(LONG Index, IWFInfoTag** WFInfoTag) {
  TAV_TRACE("WFInfoTags.get_Item", "Index=%i, WFInfoTag=0x%x", Index, WFInfoTag);
  // A negative index would be below the first class's count and be taken for an error tag, so it
  // is refused here.
  if (Index < 0) TAV_RETURN(HRESULT{WORKFLOW_ITEMNOTFOUND_ERR});
  // Information is the class left over when neither loop pass breaks, which is why it is preset
  // and not counted.
  LONG remainder = Index, tagClass = DM::DM_TAG_INFO;
  HRESULT hr = S_OK;
  for (LONG mask : {DM::DM_TAG_ERROR, DM::DM_TAG_WARNING}) {
    LONG count = 0;
    hr = m_iWFCreator->CountInfoTags(mask, &count);
    if (FAILED(hr)) TAV_RETURN(hr);
    if (remainder < count) {
      tagClass = mask;
      break;
    }
    remainder -= count;
  }
  DM::IP<DM::ICVVector> tags;
  DM::IP<DM::IDMObject> tag;
  hr = m_iWFCreator->GetInfoTags(tagClass, &tags);
  // An index past the last information tag is not caught above; it reaches the vector as a
  // remainder too large for it.
  if (SUCCEEDED(hr)) hr = VectorItem(tags, remainder, tag);
  if (SUCCEEDED(hr)) hr = CreateInfoTag(tag, WFInfoTag);
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT CWFHandler<Owner>::TagsEnum(IUnknown** ppNewEnum) {
  TAV_TRACE("WFInfoTags.get__NewEnum", "ppNewEnum=0x%x", ppNewEnum);
  DM::IP<DM::ICVVector> tags;
  LONG count = 0;
  // This walks the hub's combined vector as it comes, without the grouping by class that TagsItem
  // applies, so positions in the two need not agree.
  if (SUCCEEDED(m_iWFCreator->GetInfoTags(DM::DM_TAG_ALL, &tags)) && tags) tags->Count(&count);
  TAV_RETURN(EnumerateItems(count, [&](LONG i, IDispatch** item) {
    DM::IP<DM::IDMObject> tag;
    HRESULT hr = VectorItem(tags, i, tag);
    return SUCCEEDED(hr) ? CreateInfoTag(tag, reinterpret_cast<IWFInfoTag**>(item)) : hr;
  }, ppNewEnum));
}

template <class Owner>
HRESULT CWFHandler<Owner>::CreateWFStep(DM::IP<DM::IDMWFStep> step, IWFStep** out) {
  // The lambda runs inside CreateChild, before the step is handed out, so holding its locals by
  // reference is sound.
  return CreateChild<CWFStep<Owner>>(IID_IWFStep, out, [&](CWFStep<Owner>& made) { made.Attach(step, m_iDLMManager); });
}

template <class Owner>
HRESULT CWFHandler<Owner>::CreateWFObject(DM::IP<DM::IDMWFObject> object, IWFObject** out) {
  return CreateChild<CWFObject<Owner>>(IID_IWFObject, out,
                                       [&](CWFObject<Owner>& made) { made.Attach(object, m_iDLMManager); });
}

template <class Owner>
HRESULT CWFHandler<Owner>::CreateInfoTag(DM::IP<DM::IDMObject> tag, IWFInfoTag** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The description is needed to turn the tag's activity into a step number, so no tag can be
  // wrapped without one.
  DM::IP<DM::IDMWFDescription> description = Description();
  if (!description) return HRESULT{WORKFLOW_INVALID_ERR};
  // The tag pointer has to resolve before its first use; when it does not, the client gets E_FAIL
  // and a null tag.
  if (FAILED(tag.resolve())) return E_FAIL;
  LONG kind = -1, page = 0, activity = -1, step = -1;
  HRESULT hr = tag->GetOrigin(&kind, &page, &activity);
  if (FAILED(hr)) return hr;
  description->GetStepIndex(activity, &step);  // stays -1 when no step has the activity
  return CreateChild<CWFInfoTag<Owner>>(IID_IWFInfoTag, out, [&](CWFInfoTag<Owner>& made) {
    made.Attach(tag, step, CWFInfoTag<Owner>::NumberOf(tag.get()));
  });
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::get_PageBusy(LONG PageIndex, VARIANT_BOOL* Busy) {
  TAV_TRACE("WFProcInfo.get_PageBusy", "PageIndex=%i, Busy=0x%x", PageIndex, Busy);
  TAV_RETURN(PageAtIndexCounted(&DM::IDMWFCreator::CountPageJobs, PageIndex, Busy));
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::get_PageBusyByID(LONG UniqueID, VARIANT_BOOL* Busy) {
  TAV_TRACE("WFProcInfo.get_PageBusyByID", "UniqueID=%i, Busy=0x%x", UniqueID, Busy);
  TAV_RETURN(PageCounted(&DM::IDMWFCreator::CountPageJobs, UniqueID, Busy));
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::PageProcType(LONG PageIndex, VARIANT* StepType, LONG* StepIndex) {
  TAV_TRACE("WFProcInfo.get_PageProcType", "PageIndex=%i, StepType=0x%x, StepIndex=0x%x", PageIndex, StepType,
            StepIndex);
  LONG id = -1;
  // The index is turned into the page's unique ID first, because the hub's page queries go by ID.
  HRESULT hr = PageIDFromIndex(HubDocument(), PageIndex, &id);
  if (SUCCEEDED(hr)) hr = PageProcTypeByID(id, StepType, StepIndex);
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::PageProcTypeByID(LONG UniqueID, VARIANT* StepType, LONG* StepIndex) {
  TAV_TRACE("WFProcInfo.get_PageProcTypeByID", "UniqueID=%i, StepType=0x%x, StepIndex=0x%x", UniqueID, StepType,
            StepIndex);
  if (!StepType || !StepIndex) TAV_RETURN(E_POINTER);
  *StepIndex = -1;
  // The old content is freed, so the caller must pass an initialised VARIANT.
  VariantClear(StepType);
  GUID component = GUID_NULL, stepClass = GUID_NULL;
  HRESULT hr = m_iWFCreator->GetPageStep(UniqueID, StepIndex, &component, &stepClass);
  if (SUCCEEDED(hr)) {
    WFSTEP_TYPE type = StepTypeFromCLSID(&stepClass);
    // Clients must look at the variant's type: a known step class arrives as a number in VT_I4,
    // another one as its GUID text in VT_BSTR.
    if (type != WFSTEP_UNKNOWN) {
      StepType->vt = VT_I4;
      StepType->lVal = type;
    } else {
      // A GUID in braces takes 38 characters and the terminator one more, so 40 is enough.
      OLECHAR text[40] = {};
      StringFromGUID2(stepClass, text, 40);
      StepType->bstrVal = SysAllocString(text);
      // The type is set even when the allocation failed; a null BSTR is valid, so the caller can
      // still clear the variant.
      StepType->vt = VT_BSTR;
      if (!StepType->bstrVal) hr = E_OUTOFMEMORY;
    }
  }
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::get_WFStepBusy(LONG StepIndex, VARIANT_BOOL* Busy) {
  TAV_TRACE("WFProcInfo.get_WFStepBusy", "StepIndex=%i, Busy=0x%x", StepIndex, Busy);
  if (!Busy) TAV_RETURN(E_POINTER);
  *Busy = VARIANT_FALSE;
  // Preset to false, so a call that fails without writing it leaves Busy at VARIANT_FALSE.
  bool busy = false;
  HRESULT hr = m_iWFCreator->IsStepBusy(StepIndex, &busy);
  if (busy) *Busy = VARIANT_TRUE;
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::IsWFStepBusyEx(BSTR clsid, BSTR IID, WFSTEP_TYPE StepType, VARIANT_BOOL* Busy) {
  TAV_TRACE("WFProcInfo.IsWFStepBusyEx", "clsid=%ws, IID=%ws, StepType=%i, Busy=0x%x", clsid, IID, StepType, Busy);
  if (!Busy) TAV_RETURN(E_POINTER);
  // The two texts matter only when no step type is given; with a known type they are ignored and
  // may be null.
  if (StepType == WFSTEP_UNKNOWN && (!clsid || !*clsid || !IID || !*IID)) TAV_RETURN(E_INVALIDARG);
  *Busy = VARIANT_FALSE;
  GUID component = GUID_NULL, stepClass = GUID_NULL;
  if (StepType == WFSTEP_UNKNOWN) {
    // Text that is not a valid class ID is not refused: it becomes GUID_NULL and the question
    // still goes to the hub.
    if (FAILED(CLSIDFromString(clsid, &component))) component = GUID_NULL;
    if (FAILED(CLSIDFromString(IID, &stepClass))) stepClass = GUID_NULL;
  } else {
    component = DM::CLSID_DMWFCreator;
    stepClass = *CLSIDFromStepType(StepType);
  }
  static constexpr GUID kScanning = tav::MakeGuid("B317571E-31D5-4A58-B0E4-68455A0AA3B3");
  static constexpr GUID kLinks = tav::MakeGuid("BEF51190-AA85-4D18-B55E-F213A97C3F69");
  // These two component classes are asked about through IsComponentClassBusy, the rest through
  // IsStepClassBusy.
  HRESULT hr = (component == kScanning || component == kLinks)
                   ? m_iWFCreator->IsComponentClassBusy(&component, &stepClass, 0)
                   : m_iWFCreator->IsStepClassBusy(&component, &stepClass, 0);
  // The comparison is with S_OK itself because another success code, such as S_FALSE, must not
  // count as busy. That code still goes back to the client as the result.
  if (hr == S_OK) *Busy = VARIANT_TRUE;
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::get_ActiveUIStep(LONG StepIndex, VARIANT_BOOL* Active) {
  TAV_TRACE("WFProcInfo.get_ActiveUIStep", "StepIndex=%i, Active=0x%x", StepIndex, Active);
  if (!Active) TAV_RETURN(E_POINTER);
  *Active = VARIANT_FALSE;
  DM::IP<DM::IDMWFActiveStep> step;
  HRESULT hr = m_iWFCreator->GetActiveUIStep(&step);
  // Success without a step means that no interactive step is active, and Active stays false.
  if (SUCCEEDED(hr) && step) {
    LONG index = -1;
    hr = step->GetStepIndex(&index);
    // A StepIndex of -1 asks about any step. While step 2 is active, -1 and 2 give VARIANT_TRUE
    // and 3 gives VARIANT_FALSE.
    if (SUCCEEDED(hr) && (StepIndex == -1 || StepIndex == index)) *Active = VARIANT_TRUE;
  }
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::get_WFExecState(WFEXEC_STATE* State) {
  TAV_TRACE("WFProcInfo.get_WFExecState", "State=0x%x", State);
  TAV_RETURN(ExecState(State));
}

template <class Owner>
HRESULT STDMETHODCALLTYPE CWFHandler<Owner>::QueryNewDocPage(LONG Position, LONG* Index) {
  TAV_TRACE("WFProcInfo.QueryNewDocPage", "Position=%i, Index=0x%x", Position, Index);
  if (!Index) TAV_RETURN(E_INVALIDARG);
  DM::IP<DM::IDMDocument> document = HubDocument();
  if (!document) TAV_RETURN(HRESULT{WORKFLOW_DOCUMENT_ERR});
  LONG id = -1;
  {
    // The guard covers only the reading of the list; the ID is copied out so that the calls into
    // the document run without it.
    Guard guard(*this);
    // Positions count from 0 in the order OnNewPage added the pages, so three new pages allow 0 to
    // 2. The sign is checked before the cast, which would turn a negative position into a huge
    // one.
    if (Position < 0 || static_cast<size_t>(Position) >= m_newPageIDs.size()) TAV_RETURN(E_INVALIDARG);
    id = m_newPageIDs[static_cast<size_t>(Position)];
  }
  DM::IP<DM::IDMPages> pages;
  DM::IP<DM::IDMPage> page;
  LONG index = -1;
  HRESULT hr = document->GetPages(&pages);
  if (SUCCEEDED(hr) && !pages) hr = E_FAIL;
  // The list holds IDs, so the page's index is looked up at the time of the call and reflects
  // where the page stands now. Index is written only when the lookup succeeds.
  if (SUCCEEDED(hr)) hr = pages->ItemByUniqueID(id, &page);
  if (SUCCEEDED(hr)) hr = page->GetIndex(&index);
  if (SUCCEEDED(hr)) *Index = index;
  TAV_RETURN(hr);
}

template <class Owner>
HRESULT CWFHandler<Owner>::PageCounted(PageCount count, LONG id, VARIANT_BOOL* flag) {
  if (!flag) return E_POINTER;
  LONG n = 0;
  // The operator for a member pointer works on a plain pointer, hence get(). The count starts at
  // 0, so a call that fails without setting it gives VARIANT_FALSE along with the error.
  HRESULT hr = (m_iWFCreator.get()->*count)(id, &n);
  *flag = n > 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

template <class Owner>
HRESULT CWFHandler<Owner>::PageAtIndexCounted(PageCount count, LONG index, VARIANT_BOOL* flag) {
  LONG id = -1;
  HRESULT hr = PageIDFromIndex(HubDocument(), index, &id);
  return FAILED(hr) ? hr : PageCounted(count, id, flag);
}

template <class Owner>
HRESULT CWFHandler<Owner>::MetaDataBag(DM::IP<DM::IParams>& bag) {
  DM::IP<DM::IDMWFDescription> description = Description();
  if (!description) return HRESULT{WORKFLOW_INVALID_ERR};
  HRESULT hr = description->GetMetaData(&bag);
  // Success without a bag is turned into E_FAIL, so callers may use the bag whenever this
  // succeeds.
  return SUCCEEDED(hr) && !bag ? E_FAIL : hr;
}

// Stores a value in the metadata of the description in memory only; writing it to a file takes a
// separate Save, as in put_FriendlyName.
template <class Owner>
HRESULT CWFHandler<Owner>::WriteMetaData(const std::string& name, const VARIANT& value) {
  DM::IP<DM::IParams> bag;
  DM::IP<DM::ICVVar> made;
  HRESULT hr = MetaDataBag(bag);
  if (SUCCEEDED(hr)) hr = NewValue(made);
  if (SUCCEEDED(hr)) hr = VariantToCVVar(value, made, m_iDLMManager);
  if (SUCCEEDED(hr)) hr = bag->SetValue(name.c_str(), made.get());
  // The flags are set after the value so that the parameter exists even when it is written for the
  // first time.
  if (SUCCEEDED(hr)) hr = bag->SetParamFlags(name.c_str(), 24, 0);
  return hr;
}

template <class Owner>
HRESULT CWFHandler<Owner>::ReadMetaData(const std::string& name, VARIANT* value) {
  DM::IP<DM::IParams> bag;
  DM::IP<DM::ICVVar> held;
  HRESULT hr = MetaDataBag(bag);
  if (SUCCEEDED(hr)) hr = bag->GetValue(name.c_str(), &held);
  // The conversion runs only when the bag and the value were both obtained; a failure on the way
  // is returned unchanged.
  if (SUCCEEDED(hr)) hr = CVVarToVariant(held, value, nullptr);
  return hr;
}

// Returns the file of a user-defined workflow as a new string that the caller must free. Another
// origin, or an empty name, is no error: the result is success with a null string, and callers
// such as put_FriendlyName test for that.
template <class Owner>
HRESULT CWFHandler<Owner>::FileName(BSTR* file) {
  if (!file) return E_POINTER;
  *file = nullptr;
  LONG kind = 0;
  DM::IP<DM::ICVVar> name;
  HRESULT hr = m_iWFCreator->GetOrigin(&kind, &name);
  if (FAILED(hr) || kind != DM::DM_WO_USERDEFINED || !name) return hr;
  const OLECHAR* text = nullptr;
  hr = name->GetAsString(&text);
  if (SUCCEEDED(hr) && text && *text) {
    *file = SysAllocString(text);
    if (!*file) hr = E_OUTOFMEMORY;
  }
  return hr;
}

template <class Owner>
HRESULT CWFHandler<Owner>::Origin(WFORIGIN* origin) {
  if (!origin) return E_POINTER;
  *origin = WO_UNKNOWN;
  LONG kind = 0;
  // The name is not wanted here, so null is passed for it and only the kind is asked for.
  HRESULT hr = m_iWFCreator->GetOrigin(&kind, nullptr);
  if (SUCCEEDED(hr)) *origin = kind == DM::DM_WO_USERDEFINED ? WO_USERDEFINED : kind == DM::DM_WO_INSTANT ? WO_INSTANT : WO_UNKNOWN;
  return hr;
}

template <class Owner>
HRESULT CWFHandler<Owner>::StepCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  DM::IP<DM::IDMWFDescription> description = Description();
  // A handler without a description reports 0 steps and success, which lets StepsEnum build an
  // empty enumerator.
  return description ? description->GetStepCount(count) : S_OK;
}

// Fills in the workflow's file and a barcode object ready for use. The object must be created and
// then given the hub environment and workflow by Init before a caller asks it to check, print or
// save.
template <class Owner>
HRESULT CWFHandler<Owner>::BarcodeFace(ATL::CComBSTR& file, DM::IP<DM::IDMWFBarcode>& barcode) {
  HRESULT hr = FileName(&file);
  if (SUCCEEDED(hr)) hr = Create(DM::CLSID_DMWFCreator, barcode);
  if (SUCCEEDED(hr)) hr = barcode->Init(m_iHubEnv, m_iWorkflow, 0);
  return hr;
}

template <class Owner>
HRESULT CWFHandler<Owner>::UserDefinedBarcode(ATL::CComBSTR& file, DM::IP<DM::IDMWFBarcode>& barcode) {
  WFORIGIN origin = WO_UNKNOWN;
  HRESULT hr = Origin(&origin);
  // Printing and saving treat another origin as an error, whereas get_BarcodeCompatible answers
  // the same case with a plain "no".
  if (SUCCEEDED(hr) && origin != WO_USERDEFINED) hr = HRESULT{WORKFLOW_INVALID_ERR};
  return FAILED(hr) ? hr : BarcodeFace(file, barcode);
}

// Collects step classes in three levels: the modules, the component classes of each module, and
// the step classes that a created component offers. Classes are appended as they come, so one
// offered by two components appears twice.
template <class Owner>
HRESULT CWFHandler<Owner>::AvailableStepClasses(std::vector<GUID>& classes) {
  LONG modules = 0;
  HRESULT hr = m_iDLMManager->GetModuleCount(&modules);
  for (LONG k = 0; SUCCEEDED(hr) && k < modules; ++k) {
    DM::IP<DM::ICVVector> components;
    hr = m_iDLMManager->GetModuleClasses(k, &components);
    if (SUCCEEDED(hr)) hr = EachGUID(components, [&](const GUID& component) {
      DM::IP<DM::IDMObject> object;
      // A component that cannot be created is passed over, and S_OK keeps the walk going. A failed
      // GetInfo is different: its error ends the whole collection.
      if (FAILED(Create(component, object))) return S_OK;
      DM::IP<DM::ICVVector> offered;
      LONG reserved = 0;
      HRESULT got = object->GetInfo(DM::GUID_StepClassesKey, &offered, &reserved);
      if (FAILED(got)) return got;
      return EachGUID(offered, [&](const GUID& stepClass) {
        classes.push_back(stepClass);
        return S_OK;
      });
    });
  }
  return hr;
}

// Calls visit for the GUIDs of a vector in order and stops at the first failure, including one
// returned by visit. This lets the nested walk in AvailableStepClasses pass an inner error
// outwards. A null vector is an error, an empty one is not.
template <class Owner>
template <class Visit>
HRESULT CWFHandler<Owner>::EachGUID(DM::IP<DM::ICVVector>& vector, Visit visit) {
  LONG count = 0;
  HRESULT hr = vector ? vector->Count(&count) : E_FAIL;
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    DM::IP<DM::ICVVar> value;
    const GUID* guid = nullptr;
    hr = vector->Item(i, &value, 0);
    if (SUCCEEDED(hr)) hr = value->GetAsGUID(&guid);
    if (SUCCEEDED(hr) && !guid) hr = E_FAIL;
    // The GUID is reached through a pointer obtained from value, so a visitor that wants to keep
    // it must copy it, as push_back does.
    if (SUCCEEDED(hr)) hr = visit(*guid);
  }
  return hr;
}

// The common entry check of AddWFStep and AddWFObject. On success clsid and description are both
// set and out is null, ready for the new child; its errors are meant to go straight back to the
// client.
template <class Owner>
template <class I>
HRESULT CWFHandler<Owner>::EditCheck(BSTR text, I** out, GUID& clsid, DM::IP<DM::IDMWFDescription>& description) {
  if (!text || !*text) return E_INVALIDARG;
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!m_bOwnHub) return E_NOTIMPL;  // a document's workflows are edited by their own calls
  // Only text in the form of a class ID, or a registered ProgID, gets past this call; whether the
  // hub knows the class shows later.
  HRESULT hr = CLSIDFromString(text, &clsid);
  if (FAILED(hr)) return hr;
  description = Description();
  return description ? S_OK : HRESULT{WORKFLOW_INVALID_ERR};
}

// Fetches one element as interface I. Missing values and null objects become errors, so on success
// item can be used without a test.
template <class Owner>
template <class I>
HRESULT CWFHandler<Owner>::VectorItem(DM::IP<DM::ICVVector>& vector, LONG index, DM::IP<I>& item) {
  if (!vector) return E_FAIL;
  DM::IP<DM::ICVVar> value;
  IUnknown* held = nullptr;
  HRESULT hr = vector->Item(index, &value, 0);
  if (SUCCEEDED(hr) && !value) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = value->GetAsObject(&held);
  if (SUCCEEDED(hr) && !held) hr = E_FAIL;
  if (SUCCEEDED(hr)) {
    item = held;
    // The assignment leaves item empty when the object does not offer I, which is reported as
    // E_NOINTERFACE.
    if (!item) hr = E_NOINTERFACE;
  }
  // Item holds its own reference by now, so the one from GetAsObject is given back, also when the
  // interface was missing.
  if (held) held->Release();
  return hr;
}

template <class Owner>
template <class Make>
HRESULT CWFHandler<Owner>::EnumerateItems(LONG count, Make make, IUnknown** enumerator) {
  std::vector<VARIANT> items;
  for (LONG i = 0; i < count; ++i) {
    IDispatch* item = nullptr;
    // The first item that cannot be made ends the list without an error: if item 3 of 5 fails,
    // counting from 0, the client gets an enumerator over items 0 to 2.
    if (FAILED(make(i, &item)) || !item) break;
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DISPATCH;
    // The reference from make moves into the variant without an AddRef; the VariantClear below
    // releases it.
    value.pdispVal = item;
    items.push_back(value);
  }
  HRESULT hr = CreateVariantEnum(items, enumerator);
  // The local references are dropped whether or not the enumerator was made, so it must hold its
  // own.
  for (VARIANT& item : items) VariantClear(&item);
  return hr;
}

// Creates a child tied to this handler, lets attach fill it, and only then hands it out, so a
// client cannot receive a child without its hub object. On failure out is null.
template <class Owner>
template <class Child, class I, class Attach>
HRESULT CWFHandler<Owner>::CreateChild(REFIID iid, I** out, Attach attach) {
  if (!out) return E_POINTER;
  *out = nullptr;
  I* made = nullptr;
  HRESULT hr = CTearOffObject<Child>::CreateInstance(this, iid, reinterpret_cast<void**>(&made));
  if (SUCCEEDED(hr) && !made) hr = E_FAIL;
  if (SUCCEEDED(hr)) {
    // The cast back from the interface is valid only because the object was just created as a
    // Child and Child derives from I.
    attach(*static_cast<Child*>(made));
    *out = made;
  }
  return hr;
}

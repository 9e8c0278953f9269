/*
 * Gives the browser control a window and a rectangle to draw in, and records its navigation events
 * as flags. The interfaces share one object and one reference count, which starts at 1 for the
 * caller of Create. The last Release deletes the site, which then gives up its reference to
 * Control.
 */
#include "ui/win32/browser_site.h"

#include <exdispid.h>
#include <new>

BrowserSite* BrowserSite::Create(HWND Host) {
  return new (std::nothrow) BrowserSite(Host);
}

BrowserSite::~BrowserSite() {
  if (Control != nullptr) Control->Release();
}

STDMETHODIMP BrowserSite::QueryInterface(REFIID Id, void** Object) {
  if (Object == nullptr) return E_POINTER;
  // Several bases derive from IUnknown, so it needs one fixed face: COM compares IUnknown pointers
  // to tell whether two interfaces belong to the same object.
  if (IsEqualIID(Id, IID_IUnknown) || IsEqualIID(Id, IID_IOleClientSite))
    *Object = static_cast<IOleClientSite*>(this);
  else if (IsEqualIID(Id, IID_IOleInPlaceSite))
    *Object = static_cast<IOleInPlaceSite*>(this);
  else if (IsEqualIID(Id, IID_IOleInPlaceFrame))
    *Object = static_cast<IOleInPlaceFrame*>(this);
  else if (IsEqualIID(Id, IID_IDispatch))
    *Object = static_cast<IDispatch*>(this);
  else {
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) BrowserSite::AddRef() {
  return ++References;
}

STDMETHODIMP_(ULONG) BrowserSite::Release() {
  const ULONG Left = --References;
  // Left is a local copy because References no longer exists after the delete.
  if (Left == 0) delete this;
  return Left;
}

STDMETHODIMP BrowserSite::GetContainer(IOleContainer** Container) {
  if (Container != nullptr) *Container = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP BrowserSite::GetWindow(HWND* Window) {
  if (Window == nullptr) return E_POINTER;
  if (!IsWindow(Host)) return S_FALSE;
  *Window = Host;
  return S_OK;
}

STDMETHODIMP BrowserSite::GetWindowContext(IOleInPlaceFrame** Frame, IOleInPlaceUIWindow** Document,
                                           LPRECT PositionOut, LPRECT Clip,
                                           LPOLEINPLACEFRAMEINFO Info) {
  if (Frame != nullptr) {
    *Frame = static_cast<IOleInPlaceFrame*>(this);
    // The frame pointer handed out counts as a reference that the control releases.
    AddRef();
  }
  if (Document != nullptr) *Document = nullptr;
  RECT Client{};
  GetClientRect(Host, &Client);
  // Client coordinates start at 0,0, so right and bottom are also the width and height.
  const RECT Whole{0, 0, Client.right, Client.bottom};
  if (PositionOut != nullptr) *PositionOut = Whole;
  if (Clip != nullptr) *Clip = Whole;
  if (Info != nullptr) {
    Info->cb = sizeof(OLEINPLACEFRAMEINFO);
    Info->fMDIApp = FALSE;
    Info->hwndFrame = Host;
    Info->haccel = nullptr;
    Info->cAccelEntries = 0;
  }
  return S_OK;
}

STDMETHODIMP BrowserSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT Count, LCID, DISPID* Ids) {
  for (UINT I = 0; Ids != nullptr && I < Count; I++)
    Ids[I] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP BrowserSite::Invoke(DISPID Member, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                 EXCEPINFO*, UINT*) {
  // The control's events arrive here too (the viewer connects this face as their sink).
  if (Member == DISPID_NAVIGATEERROR) NavigationFailed = true;
  if (Member == DISPID_DOCUMENTCOMPLETE) DocumentCompleted = true;
  // Even an event noted above gets this answer, as does a request for an ambient property; the
  // flags are the only effect.
  return DISP_E_MEMBERNOTFOUND;
}

// The common file and folder dialogs: the folder browser with its callback
// and subclass, the open and save dialogs with the library's hook, and the
// version query of a library.
#include "foundation/WuCommDlg.h"

#include <new>

#include "foundation/WuFolders.h"
#include "foundation/WuHelp.h"
#include "foundation/WuKernel.h"
#include "foundation/WuLang.h"
#include "foundation/WuLangRows.h"
#include "foundation/WuLayout.h"
#include "foundation/WuMsgBox.h"
#include "foundation/WuPathStrings.h"
#include "foundation/WuString.h"
#include "platform/com/com.h"
#include "platform/comctl/commctrl.h"
#include "platform/kernel/files.h"
#include "platform/kernel/locale.h"
#include "platform/kernel/module.h"
#include "platform/shell/shell.h"
#include "platform/shell/shlobj.h"

namespace {

// ---- Library versions ----------------------------------------------------------------------

ULONGLONG ShellVersion() { return WuGetDllVersion(u"Shell32.dll"); }

// ---- The folder browser --------------------------------------------------------------------

// The window procedure the browser's tree host had before our subclass. One
// process-wide slot: only one folder browser runs at a time.
WNDPROC g_browse_host_proc = nullptr;

// The subclass of the browser's tree host (control id 0): after a folder
// in the tree was renamed while selected, selects nothing and then the
// item again, so that the dialog takes up the renamed folder's path.
LRESULT BrowseHostSubclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The previous procedure is read into a local first, because the WM_DESTROY branch clears the
  // global slot before this call returns.
  WNDPROC previous = g_browse_host_proc;
  if (message == WM_NOTIFY && lparam) {
    auto* header = reinterpret_cast<const NMHDR*>(lparam);
    auto* info = reinterpret_cast<const NMTVDISPINFOW*>(lparam);
    if (header->idFrom == IDC_BROWSE_TREE && header->code == TVN_ENDLABELEDITW && info->item.hItem &&
        info->item.pszText) {
      HTREEITEM item = info->item.hItem;
      HWND tree = header->hwndFrom;
      // The previous procedure handles the label edit first, so the tree has already applied the
      // new name by the time the caret is compared.
      LRESULT result = CallWindowProcW(previous, window, message, wparam, lparam);
      // Only a rename of the selected item is acted on; renaming any other folder leaves the
      // selection, and so the dialog's path, unchanged.
      if (item == reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0))) {
        // Both selection changes are posted rather than sent, so they run after this notification
        // has finished. Clearing the caret and then setting it again makes the tree report a fresh
        // selection change, which carries the renamed folder's path.
        PostMessageW(tree, TVM_SELECTITEM, TVGN_CARET, 0);
        PostMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
      }
      return result;
    }
  }
  // On destroy the previous procedure runs first, then is put back and the slot is cleared, so
  // that the next browser's BFFM_INITIALIZED sees an empty slot and can subclass its own host.
  if (message == WM_DESTROY) {
    LRESULT result = CallWindowProcW(previous, window, message, wparam, lparam);
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    g_browse_host_proc = nullptr;
    return result;
  }
  return CallWindowProcW(previous, window, message, wparam, lparam);
}

// Callback for SHBrowseForFolderW. `data` is the BROWSEINFOW lParam, which is the start path or
// zero; `lparam` depends on the message (an item list for a selection change, the typed name for a
// failed validation).
int BrowseCallback(HWND dialog, UINT message, LPARAM lparam, LPARAM data) {
  switch (message) {
    case BFFM_INITIALIZED: {
      // The subclass is installed only from shell version 5.0 on, and only when no other browser
      // holds the slot, so an existing saved procedure is never overwritten.
      if (ShellVersion() >= WU_DLLVER_5_0 && !g_browse_host_proc) {
        if (HWND host = GetDlgItem(dialog, 0)) {
          g_browse_host_proc = reinterpret_cast<WNDPROC>(
              SetWindowLongPtrW(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BrowseHostSubclass)));
        }
      }
      WCHAR current[MAX_PATH];
      LPCWSTR start = reinterpret_cast<LPCWSTR>(data);
      if (!start) {
        // GetCurrentDirectoryW returns 0 on failure and, when the buffer is too small, the size it
        // would need. Only 1 to MAX_PATH-1 means the path fits with its terminator.
        DWORD n = GetCurrentDirectoryW(MAX_PATH, current);
        if (n > 0 && n < MAX_PATH) start = current;
      }
      // TRUE in wparam tells the dialog that lparam is a path string rather than an item list.
      // With neither a start path nor a current directory, the dialog keeps its default selection.
      if (start) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(start));
      return 0;
    }
    case BFFM_SELCHANGED: {
      WCHAR path[MAX_PATH];
      // SHGetPathFromIDListW fails for items that are not file-system folders. For those, OK is
      // disabled and the status text keeps its last value.
      if (SHGetPathFromIDListW(reinterpret_cast<LPCITEMIDLIST>(lparam), path)) {
        SendMessageW(dialog, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(path));
        SendMessageW(dialog, BFFM_ENABLEOK, 0, TRUE);
      } else {
        SendMessageW(dialog, BFFM_ENABLEOK, 0, FALSE);
      }
      return 0;
    }
    case BFFM_VALIDATEFAILEDW: {
      // "The path is invalid.\n\n%s" with the typed name.
      WCHAR format[512];
      // The localised text is cut at 500 characters so that the four characters of "\n\n%s" and
      // the terminator still fit in the 512: 500 + 4 + 1 = 505.
      WuStrCpyN(format, WuGetString(WuKernel_GetLangHandle(), &WuLangRow_CommDlgPathInvalid), 500);
      WuStrCatN(format, u"\n\n%s", 512);
      // The typed name goes in as an argument to the format, not as part of the format itself.
      WuMsgBox(dialog, MB_OK | MB_ICONSTOP, format, reinterpret_cast<LPCWSTR>(lparam));
      return 1;  // the dialog stays open
    }
    default:
      return 0;
  }
}

// Length of a text within `size` characters, or -1 when it has no
// terminator there.
int BoundedLength(LPCWSTR text, int size) {
  // For example, "C:" with size 4 gives 2, and four non-zero characters with size 4 give -1. It
  // reads at most `size` characters.
  for (int i = 0; i < size; ++i)
    if (!text[i]) return i;
  return -1;
}

// The start folder as the browser selects it: a drive alone gets its root
// separator ("C:" becomes "C:/"), any other path loses one trailing
// separator (a root "/" is kept).
void NormaliseStartFolder(LPWSTR path, int size) {
  // An unterminated buffer is left exactly as it is.
  int length = BoundedLength(path, size);
  if (length < 0) return;
  // Lengths 2 and 3 that begin with a drive take the add-separator path. A drive root therefore
  // never goes through the trailing-separator removal, which would reduce it to a bare drive.
  if (length <= 3 && length >= 2 && platform::StartsWithDrive(std::u16string_view(path, 2))) {
    WuAddSlashToPathName(path, size);
  } else {
    WuRemoveSlashFromPathNameEnd(path, size);
  }
}

// ---- The library's file-dialog hook --------------------------------------------------------

bool IsHtmlHelp(LPCWSTR file) { return file && lstrcmpiW(WuGetFileNameExtensionPtrW(file), u".chm") == 0; }

// Returns the pointer that HookInit stored in the hook dialog's user data. It is zero if a message
// arrives before WM_INITDIALOG.
WuFileDlgHookData* HookDataOf(HWND hook) {
  return reinterpret_cast<WuFileDlgHookData*>(GetWindowLongPtrW(hook, GWLP_USERDATA));
}

// A control's rectangle in its parent's client coordinates.
RECT RectInParent(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  // The two points are the rectangle's top-left and bottom-right corners. They are mapped from
  // screen coordinates into the parent's client coordinates.
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Moves a control of the hook dialog onto the file dialog at `rect`, after
// `after` in the z-order, and shows it.
void MoveOnto(HWND control, HWND file_dialog, HWND after, const RECT& rect) {
  // Reparenting the control onto the file dialog lets it sit among the dialog's own controls.
  // Placing it after `after` in the z-order keeps the tab order next to that control.
  SetParent(control, file_dialog);
  SetWindowPos(control, after, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void HookInit(HWND hook, const OPENFILENAMEW* record) {
  // lCustData holds the WuFileDlgHookData that RunFileDialog put there. It is stored in the hook's
  // user data so that later messages can reach it through HookDataOf.
  auto* data = reinterpret_cast<WuFileDlgHookData*>(record->lCustData);
  SetWindowLongPtrW(hook, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
  HWND file_dialog = GetParent(hook);
  // lst1 is hidden unconditionally.
  ShowWindow(GetDlgItem(file_dialog, lst1), SW_HIDE);
  HWND name_label = GetDlgItem(file_dialog, stc3);
  HWND name_edit = GetDlgItem(file_dialog, edt1);
  HWND label = GetDlgItem(hook, WUFILEDLG_IDC_LABEL);
  if (label && name_label) MoveOnto(label, file_dialog, name_label, RectInParent(name_label));
  HWND folder = GetDlgItem(hook, WUFILEDLG_IDC_FOLDER);
  if (folder && name_edit && name_label) {
    // The folder control takes the name edit's horizontal extent and the name label's vertical
    // extent. For example, an edit from x=80 to 300 and a label from y=200 to 216 give RECT{80,
    // 200, 300, 216}.
    RECT across = RectInParent(name_edit), down = RectInParent(name_label);
    MoveOnto(folder, file_dialog, name_edit, RECT{across.left, down.top, across.right, down.bottom});
  }
  // Without hook data, the type label and combo stay visible.
  if (data && !data->show_file_type) {
    ShowWindow(GetDlgItem(file_dialog, stc2), SW_HIDE);
    ShowWindow(GetDlgItem(file_dialog, cmb1), SW_HIDE);
  }
}

// The current folder: an existing folder as it is, else the folder part of
// the dialog's current path; empty when the dialog cannot say.
void HookFolderChanged(HWND hook) {
  HWND file_dialog = GetParent(hook);
  WCHAR path[MAX_PATH] = {};
  // CDM_GETFILEPATH returns the length it needs including the terminator, or a negative value on
  // error. Anything outside 1..MAX_PATH is treated as no path.
  LRESULT n = SendMessageW(file_dialog, CDM_GETFILEPATH, MAX_PATH, reinterpret_cast<LPARAM>(path));
  if (n <= 0 || n > MAX_PATH) {
    path[0] = 0;
  } else if (!WuIsDirectory(path)) {
    // When the path is a file rather than a folder, its folder part is written back over the same
    // buffer. If that part is empty, an empty folder is shown.
    if (WuGetPathNameFromFilePath(path, path, MAX_PATH) <= 0) path[0] = 0;
  }
  SetDlgItemTextW(file_dialog, WUFILEDLG_IDC_FOLDER, path);
  WCHAR space[WU_DISKSPACE_TEXT_MAX];
  // The free-space text is formatted even for an empty path, so the label always gets refreshed.
  WuFormatDiskFreeSpace(path, space);
  SetDlgItemTextW(hook, WUFILEDLG_IDC_FREESPACE, space);
}

// The extension of a type item such as "Wave (*.wav;*.aif)": from the first
// '.' after the first '(' up to the next ')' or ';' or the end; ".*" and
// anything starting so is none. False when there is none.
bool TypeExtension(LPCWSTR item, WCHAR* ext, int size) {
  // Only the first '(' and the first '.' after it count. In "Wave (*.wav;*.aif)", the copy stops
  // at ';' and gives ".wav", so the second pattern is never looked at.
  const WCHAR* open = item;
  while (*open && *open != u'(') ++open;
  if (!*open) return false;
  const WCHAR* dot = open;
  while (*dot && *dot != u'.') ++dot;
  // An item whose first pattern is "*.*" gives no extension. Such a type leaves the typed name
  // alone.
  if (!*dot || dot[1] == u'*') return false;
  int n = 0;
  // The copy stops at `size - 1` characters, which leaves room for the terminator.
  for (const WCHAR* p = dot; *p && *p != u')' && *p != u';' && n < size - 1; ++p) ext[n++] = *p;
  ext[n] = 0;
  // A lone "." (n == 1) is rejected, so only a dot followed by at least one character counts.
  return n > 1;
}

void HookTypeChanged(HWND hook) {
  WuFileDlgHookData* data = HookDataOf(hook);
  // Extension replacement runs only for save dialogs that asked for it, because RunFileDialog
  // clears replace_extension for open dialogs.
  if (!data || !data->replace_extension) return;
  HWND file_dialog = GetParent(hook);
  HWND types = GetDlgItem(file_dialog, cmb1);
  LRESULT index = SendMessageW(types, CB_GETCURSEL, 0, 0);
  LRESULT length = index < 0 ? -1 : SendMessageW(types, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  // The length check keeps CB_GETLBTEXT within the 1024-character buffer, terminator included. An
  // empty selection (index -1) also ends here.
  if (length < 0 || length >= 1024) return;
  WCHAR item[1024];
  SendMessageW(types, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item));
  WCHAR ext[MAX_PATH];
  if (!TypeExtension(item, ext, MAX_PATH)) return;
  WCHAR name[MAX_PATH];
  // An empty name box is left empty rather than filled with the bare extension.
  if (GetDlgItemTextW(file_dialog, cmb13, name, MAX_PATH) == 0) return;
  // For example, with "take.aif" in the name box and the type "Wave (*.wav)" chosen, the box is
  // set to the name with ".wav" in place of its extension.
  WuReplaceExtensionOnPathName(name, MAX_PATH, ext);
  SetDlgItemTextW(file_dialog, cmb13, name);
}

// The library's own hook for the file dialogs. It is used unless the caller supplies a complete
// template of its own. All of its state comes from the hook data stored at WM_INITDIALOG.
UINT_PTR LibraryHook(HWND hook, UINT message, WPARAM /*wparam*/, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      HookInit(hook, reinterpret_cast<const OPENFILENAMEW*>(lparam));
      return TRUE;
    case WM_NOTIFY: {
      auto* notify = reinterpret_cast<const OFNOTIFYW*>(lparam);
      WuFileDlgHookData* data = HookDataOf(hook);
      switch (notify->hdr.code) {
        case CDN_INITDONE:
          // Centring waits for CDN_INITDONE, when the file dialog has its final size and layout.
          WuWndCenter(GetParent(hook), nullptr, nullptr, WUWC_PARENT | WUWC_THIRD);
          break;
        case CDN_FOLDERCHANGE:
          HookFolderChanged(hook);
          break;
        case CDN_TYPECHANGE:
          HookTypeChanged(hook);
          break;
        case CDN_HELP:
          // TRUE marks the help request as handled. Without a help file, FALSE leaves it to the
          // dialog.
          if (data && data->help_file) {
            WuHelp_ContextHelp(IsHtmlHelp(data->help_file) ? WUHELP_HTMLHELP : WUHELP_WINHELP, GetParent(hook),
                               data->help_id, 1, data->help_file);
            return TRUE;
          }
          break;
        default:
          break;
      }
      return FALSE;
    }
    case WM_HELP: {
      auto* info = reinterpret_cast<const HELPINFO*>(lparam);
      // A help request from the Help button returns FALSE; help from any other control, or with no
      // info, returns TRUE.
      return info && info->iCtrlId == IDHELP ? FALSE : TRUE;
    }
    case WM_DESTROY: {
      WuFileDlgHookData* data = HookDataOf(hook);
      // HTML Help files get no call here. WinHelp files get one more context-help call with
      // command 2 when the dialog closes.
      if (data && data->help_file && !IsHtmlHelp(data->help_file))
        WuHelp_ContextHelp(WUHELP_WINHELP, GetParent(hook), 0, 2, data->help_file);
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// ---- Running the file dialogs --------------------------------------------------------------

struct FileDialogArgs {
  bool save;                     // GetSaveFileNameW
  bool init_record;              // prepare with WuInitOpenFileName
  HWND owner;
  LPCWSTR title;
  LPWSTR path;                   // caller's buffer
  int size;                      // its size
  LPCWSTR filter;
  DWORD* filter_index;           // may be NULL
  DWORD help_id;
  LPCWSTR help_file;
  BOOL show_file_type;
  BOOL replace_extension;
  DWORD flags;                   // OFN_*
  DWORD flags_ex;                // OFN_EX_*
  LPOFNHOOKPROC hook;            // caller's hook, template and data
  LPCWSTR template_name;
  HINSTANCE template_instance;
  LPARAM caller_data;
};

// The arguments every file dialog takes; the rest stay zero.
FileDialogArgs CommonArgs(HWND owner, LPCWSTR title, LPWSTR path, int size, LPCWSTR filter,
                          DWORD* filter_index, DWORD help_id, LPCWSTR help_file, BOOL show_file_type) {
  // Value-initialisation zeroes every field that is not set below: save, init_record,
  // replace_extension, both flag words and the whole caller template.
  FileDialogArgs a{};
  a.owner = owner;
  a.title = title;
  a.path = path;
  a.size = size;
  a.filter = filter;
  a.filter_index = filter_index;
  a.help_id = help_id;
  a.help_file = help_file;
  a.show_file_type = show_file_type;
  return a;
}

// The caller's own hook with its template and data.
void SetCallerTemplate(FileDialogArgs* a, LPOFNHOOKPROC hook, LPCWSTR template_name,
                       HINSTANCE template_instance, LPARAM caller_data) {
  a->hook = hook;
  a->template_name = template_name;
  a->template_instance = template_instance;
  a->caller_data = caller_data;
}

HRESULT RunFileDialog(const FileDialogArgs& a) {
  // Zero or negative sizes are rejected before anything is allocated or read.
  if (!a.path || a.size <= 0) return E_INVALIDARG;
  // The hook data lives on this stack frame. That is enough because the dialog call below is modal
  // and returns before this frame ends.
  WuFileDlgHookData hook_data{};
  hook_data.help_id = a.help_id;
  hook_data.help_file = a.help_file;
  hook_data.show_file_type = a.show_file_type;
  // The open dialog never replaces extensions, whatever the caller passed.
  hook_data.replace_extension = a.save ? a.replace_extension : 0;
  // The caller's text, read only within its buffer.
  int length = BoundedLength(a.path, a.size);
  // `start` gets one element more than the caller's size, so a copy bounded by a.size still fits.
  // `file` has exactly a.size elements, matching the nMaxFile the dialog is given.
  WCHAR* start = new (std::nothrow) WCHAR[static_cast<size_t>(a.size) + 1];
  WCHAR* file = new (std::nothrow) WCHAR[static_cast<size_t>(a.size)];
  if (!start || !file) {
    delete[] start;
    delete[] file;
    return E_OUTOFMEMORY;
  }
  // For a terminated text the count includes its terminator (length + 1). An unterminated text is
  // copied up to the caller's size.
  WuStrCpyN(start, a.path, length < 0 ? a.size : length + 1);
  WCHAR folder[MAX_PATH];
  // The caller's path is split: its folder part becomes the initial directory and its name part
  // the proposed file name. A path without a folder part leaves the initial directory to the
  // dialog.
  bool has_folder = WuGetPathNameFromFilePath(start, folder, MAX_PATH) > 0;
  WuStrCpyN(file, WuGetFileNamePtrW(start), a.size);

  OPENFILENAMEW record{};
  // The fields assigned below replace whatever WuInitOpenFileName set for them, including Flags
  // and nFilterIndex.
  if (a.init_record) WuInitOpenFileName(&record, file, static_cast<DWORD>(a.size));
  record.lStructSize = sizeof(record);
  record.hwndOwner = a.owner;
  record.hInstance = WuKernel_GetAppKernel();
  record.lpstrFilter = a.filter;
  record.lpstrTitle = a.title;
  // Without a caller index, the first filter pair is selected.
  record.nFilterIndex = a.filter_index ? *a.filter_index : 1;
  record.lpstrFile = file;
  record.nMaxFile = static_cast<DWORD>(a.size);
  record.lpstrInitialDir = has_folder ? folder : nullptr;
  record.Flags = a.flags;
  record.FlagsEx = a.flags_ex;
  record.lpfnHook = LibraryHook;
  record.lCustData = reinterpret_cast<LPARAM>(&hook_data);
  // The caller's hook replaces the library's only when hook, template name and instance are all
  // given. In that case the library hook data, and with it the help, type-hiding and extension
  // behaviour, is not used.
  if (a.hook && a.template_name && a.template_instance) {
    // OFN_EXPLORER is added only for the save dialog. The open dialog keeps whatever the caller's
    // flags say.
    record.Flags |= OFN_ENABLETEMPLATE | (a.save ? OFN_EXPLORER : 0);
    record.lpfnHook = a.hook;
    record.lpTemplateName = a.template_name;
    record.hInstance = a.template_instance;
    record.lCustData = a.caller_data;
  }
  BOOL chosen = a.save ? GetSaveFileNameW(&record) : GetOpenFileNameW(&record);
  HRESULT hr;
  if (chosen) {
    // The filter index and the caller's buffer are written only on success. After a cancel or
    // error, the caller's path is left as it was.
    if (a.filter_index) *a.filter_index = record.nFilterIndex;
    WuStrCpyN(a.path, file, a.size);
    hr = S_OK;
  } else {
    // CommDlgExtendedError returns zero when the user closed the dialog without choosing, so only
    // a real dialog error becomes E_FAIL.
    hr = CommDlgExtendedError() ? E_FAIL : WU_E_CANCELLED;
  }
  delete[] start;
  delete[] file;
  return hr;
}

}  // namespace

// ==== Folders ================================================================================

HRESULT WuSelectDirectoryDlgEx2(HWND owner, LPCWSTR title, LPWSTR path, int size, DWORD mode) {
  // The buffer is checked before anything reads or writes it.
  if (!path || size < MAX_PATH) return E_INVALIDARG;
  // The start folder is normalised in place inside the caller's buffer, which is why the size
  // check comes first.
  bool start_at_path = (mode & WUSELDIR_STARTATPATH) != 0;
  if (start_at_path) NormaliseStartFolder(path, size);
  // This initialisation is paired with the unconditional CoUninitialize at the end. Every early
  // return after it undoes exactly what has been set up so far.
  HRESULT hr = CoInitialize(nullptr);
  if (FAILED(hr)) return hr;
  IMalloc* allocator = nullptr;
  hr = SHGetMalloc(&allocator);
  if (FAILED(hr)) {
    CoUninitialize();
    return hr;
  }
  LPITEMIDLIST root = nullptr;
  // The tree's root is the desktop when asked for, otherwise the drives folder. The root item list
  // is freed through the shell allocator once the dialog has closed.
  hr = SHGetSpecialFolderLocation(owner, (mode & WUSELDIR_DESKTOPROOT) ? CSIDL_DESKTOP : CSIDL_DRIVES, &root);
  if (FAILED(hr)) {
    allocator->Release();
    CoUninitialize();
    return hr;
  }
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.pidlRoot = root;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = BrowseCallback;
  // An unterminated start path is not handed on.
  info.lParam = start_at_path && BoundedLength(path, size) >= 0 ? reinterpret_cast<LPARAM>(path) : 0;
  ULONGLONG version = ShellVersion();
  bool ole = false;
  // From shell version 5.0 on, the new dialog style needs the apartment initialisation and is used
  // only when it succeeds, with the edit box added only on request. From 4.71 up to 5.0 the edit
  // box is always shown. Older shells get neither.
  if (version >= WU_DLLVER_5_0) {
    // OLE for the calling thread: a single-threaded apartment.
    if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
      info.ulFlags |= BIF_NEWDIALOGSTYLE;
      ole = true;
    }
    if (mode & WUSELDIR_EDITBOX) info.ulFlags |= BIF_EDITBOX | BIF_VALIDATE;
  } else if (version >= WU_DLLVER_4_71) {
    info.ulFlags |= BIF_EDITBOX | BIF_VALIDATE;
  }
  LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
  if (!chosen) {
    hr = WU_E_CANCELLED;
  } else {
    WCHAR folder[MAX_PATH];
    // The folder comes back with its separator, or not at all.
    if (SHGetPathFromIDListW(chosen, folder) && WuStrCpyNLen(path, folder, size) > 0 &&
        (WuIsPathSeparator(path[WuStrLenSafe(path) - 1]) || WuAddSlashToPathName(path, size) > 0)) {
      hr = S_OK;
    } else {
      path[0] = 0;
      hr = E_FAIL;
    }
    // The chosen item list comes from the shell allocator and goes back to it. The root, the
    // allocator itself and each COM initialisation are released in the reverse order of
    // acquisition.
    allocator->Free(chosen);
  }
  allocator->Free(root);
  allocator->Release();
  // The apartment initialisation is undone only if it succeeded, then the first initialisation is
  // undone.
  if (ole) CoUninitialize();
  CoUninitialize();
  return hr;
}

HRESULT WuSelectDirectoryDlgEx(HWND owner, LPCWSTR title, LPWSTR path, int size, BOOL start_at_path,
                               BOOL desktop_root) {
  // For example, start_at_path TRUE and desktop_root FALSE give WUSELDIR_STARTATPATH alone, so no
  // edit box is requested.
  DWORD mode = (start_at_path ? WUSELDIR_STARTATPATH : 0) | (desktop_root ? WUSELDIR_DESKTOPROOT : 0);
  return WuSelectDirectoryDlgEx2(owner, title, path, size, mode);
}

HRESULT WuSelectDirectoryDlg(HWND owner, LPCWSTR title, LPWSTR path, int size) {
  // Mode 0 starts at the dialog's default selection, rooted at the drives folder.
  return WuSelectDirectoryDlgEx2(owner, title, path, size, 0);
}

// ==== Files ==================================================================================

void WuInitOpenFileName(OPENFILENAMEW* record, LPWSTR file, DWORD size) {
  // A null record is ignored. Fields not named here are left as the caller had them.
  if (!record) return;
  record->lStructSize = sizeof(OPENFILENAMEW);
  record->hInstance = WuKernel_GetAppKernel();
  record->lpstrCustomFilter = nullptr;
  record->nMaxCustFilter = 0;
  record->nFilterIndex = 1;
  record->lpstrFile = file;
  record->nMaxFile = size;
  record->lpstrFileTitle = nullptr;
  record->nMaxFileTitle = 0;
  record->lpstrTitle = nullptr;
  record->Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
  record->nFileOffset = 0;
  record->nFileExtension = 0;
  record->lpstrDefExt = nullptr;
  record->lCustData = 0;
  record->lpfnHook = nullptr;
}

// The metric and the two trailing integers are accepted but not read. The open dialog is run with
// the caller's flags, and with the caller's template only when it is complete.
HRESULT WuSelectFileDlgEx(HWND owner, LPCWSTR title, LPWSTR path, int size, LPCWSTR filter,
                          DWORD* filter_index, HWUMETRIC /*metric*/, DWORD help_id, LPCWSTR help_file,
                          DWORD /*unused*/, BOOL show_file_type, DWORD flags, LPOFNHOOKPROC hook,
                          LPCWSTR template_name, HINSTANCE template_instance, LPARAM caller_data,
                          int /*reserved*/) {
  FileDialogArgs a = CommonArgs(owner, title, path, size, filter, filter_index, help_id, help_file,
                                show_file_type);
  a.flags = flags;
  SetCallerTemplate(&a, hook, template_name, template_instance, caller_data);
  return RunFileDialog(a);
}

HRESULT WuSelectFileDlg(HWND owner, LPCWSTR title, LPWSTR path, int size, LPCWSTR filter,
                        DWORD* filter_index, HWUMETRIC metric, DWORD help_id, LPCWSTR help_file,
                        DWORD unused, BOOL show_file_type) {
  // Fixed open-dialog flags and no caller template, so the library hook handles help and type
  // hiding.
  return WuSelectFileDlgEx(owner, title, path, size, filter, filter_index, metric, help_id, help_file, unused,
                           show_file_type, WU_OPENDLG_FLAGS, nullptr, nullptr, nullptr, 0, 0);
}

HRESULT WuGetFileNameForWriteDlg(HWND owner, LPCWSTR title, LPWSTR path, int size, LPCWSTR filter,
                                 DWORD* filter_index, HWUMETRIC /*metric*/, DWORD help_id,
                                 LPCWSTR help_file, DWORD /*unused*/, BOOL show_file_type,
                                 BOOL replace_extension) {
  // This variant also requires a title and a filter. It is the only one that enables extension
  // replacement and prepares the record with WuInitOpenFileName.
  if (!title || !path || !filter || size <= 0) return E_INVALIDARG;
  FileDialogArgs a = CommonArgs(owner, title, path, size, filter, filter_index, help_id, help_file,
                                show_file_type);
  a.save = true;
  a.init_record = true;
  a.replace_extension = replace_extension;
  a.flags = WU_SAVEDLG_FLAGS;
  return RunFileDialog(a);
}

HRESULT WuGetFileNameForWriteDlgEx(HWND owner, LPCWSTR title, LPWSTR path, int size, LPCWSTR filter,
                                   DWORD* filter_index, HWUMETRIC /*metric*/, DWORD help_id,
                                   LPCWSTR help_file, DWORD /*unused*/, BOOL show_file_type,
                                   LPOFNHOOKPROC hook, LPCWSTR template_name,
                                   HINSTANCE template_instance, LPARAM caller_data, DWORD flags,
                                   BOOL no_places_bar) {
  FileDialogArgs a = CommonArgs(owner, title, path, size, filter, filter_index, help_id, help_file,
                                show_file_type);
  a.save = true;
  // Zero flags fall back to the library's save flags. Extension replacement stays off because `a`
  // leaves it zero.
  a.flags = flags ? flags : WU_SAVEDLG_FLAGS;
  a.flags_ex = no_places_bar ? OFN_EX_NOPLACESBAR : 0;
  SetCallerTemplate(&a, hook, template_name, template_instance, caller_data);
  return RunFileDialog(a);
}

// ==== Library versions ========================================================================

ULONGLONG WuGetDllVersion(LPCWSTR dll) {
  // A null name, a library that fails to load, a missing DllGetVersion export and a failing call
  // all give 0.
  HMODULE module = dll ? LoadLibraryW(dll) : nullptr;
  if (!module) return 0;
  ULONGLONG version = 0;
  auto get_version = reinterpret_cast<DLLGETVERSIONPROC>(GetProcAddress(module, "DllGetVersion"));
  DLLVERSIONINFO info{};
  info.cbSize = sizeof(info);
  // Major and minor versions are packed into the top two 16-bit words; build and platform are
  // dropped. For example, 5.0 gives 0x0005000000000000 and 4.71 gives 0x0004004700000000.
  if (get_version && SUCCEEDED(get_version(&info)))
    version = (static_cast<ULONGLONG>(info.dwMajorVersion & 0xFFFF) << 48) |
              (static_cast<ULONGLONG>(info.dwMinorVersion & 0xFFFF) << 32);
  // The library is freed again straight after the query, so the call leaves the load count as it
  // found it.
  FreeLibrary(module);
  return version;
}

// CArchive2: self-extracting packages, volumes, comments and validation.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Sfx/ArchiveEntry.h"
#include "Sfx/ArchivePattern.h"
#include "Sfx/CArchive2.h"
#include "foundation/WuString.h"
#include "platform/kernel/error.h"
#include "platform/kernel/filemode.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/locale.h"

namespace {

// Name of the stub file that SplitSEA writes.
constexpr WCHAR kStubFileName[] = u"Seastub.exe";

int Length(LPCWSTR text) { return static_cast<int>(platform::WStrLen(text)); }

// A stub, a volume file or a file judged: a device, fifo or socket is
// refused unopened (ArcOpenForReading).
HANDLE OpenRead(LPCWSTR path) { return ArcOpenForReading(path); }

// True when two files hold the same bytes.
bool SameContents(LPCWSTR a, LPCWSTR b) {
  HANDLE fa = OpenRead(a);
  HANDLE fb = fa ? OpenRead(b) : nullptr;
  ULONGLONG sa = 0, sb = 0;
  ArcBuffer ba(kArchiveBlockSize), bb(kArchiveBlockSize);
  bool same = fb && ba && bb && ArcFileSize(fa, &sa) && ArcFileSize(fb, &sb) && sa == sb;
  for (ULONGLONG at = 0; same && at < sa; at += kArchiveBlockSize) {
    DWORD n = sa - at < kArchiveBlockSize ? static_cast<DWORD>(sa - at) : kArchiveBlockSize;
    same = ArcReadExact(fa, at, ba.get(), n) && ArcReadExact(fb, at, bb.get(), n) &&
           memcmp(ba.get(), bb.get(), n) == 0;
  }
  if (fa) CloseHandle(fa);
  if (fb) CloseHandle(fb);
  return same;
}

void FolderOf(LPCWSTR path, WCHAR* folder) {
  ArcCopy(folder, kArchivePathUnits, path);
  folder[ArcFolderPartLength(folder)] = 0;
}

}  // namespace

// The names that the archives and packages in a folder read as their
// volume files. A package's volume files are named from the archive name
// it stores, which need not resemble its own name, so the owner of a name
// cannot be told from the name alone: each folder that a split, package,
// merge or unpackage checks is read once for the operation. Every file in
// it (links followed; never a folder, device or fifo, nor one of the
// operation's own files, `own`) is opened as the reader opens an archive,
// and one whose end record counts N volumes claims the names the reader
// gives its volumes 2..N. A file that cannot be read cannot be judged; it
// counts where a name alone makes it a possible owner: "b12.ach" may be
// volume 2 of "b1.ach" or volume 12 of "b.ach". A folder that cannot be
// listed is asked for those possible owners only.
class CArchive2::VolumeClaims {
 public:
  // `stop`: an interruption ends a folder's listing (its possible owners
  // are then read one by one).
  VolumeClaims(const std::unordered_set<std::u16string>& own, const std::atomic<bool>* stop)
      : m_stop(stop) {
    for (const std::u16string& path : own) {
      platform::FileIdentity id;
      if (!path.empty() && platform::FileIdentityOf(path.c_str(), &id)) m_own.push_back(id);
    }
  }

  // S_OK when an archive beside `path` (a full path) counts it as one of
  // its volume files, with that archive's path in `owner`; WU_E_OPEN_FILE
  // when a possible owner cannot be read, with its path in `owner`; else
  // S_FALSE.
  HRESULT Find(const std::u16string& path, std::u16string* owner) {
    size_t folderLength = static_cast<size_t>(ArcFolderPartLength(path.c_str()));
    std::u16string folder = path.substr(0, folderLength);
    std::u16string file = path.substr(folderLength);
    tFOLDER& claims = Scan(folder);
    size_t ext = file.rfind(u'.');
    if (ext == std::u16string::npos) ext = file.size();
    // Each way of reading a trailing number as a volume number n (2 or
    // more, without leading zeros) leaves the file name of a possible owner.
    std::vector<std::pair<std::u16string, DWORD>> candidates;
    ULONGLONG n = 0, scale = 1;
    for (size_t k = ext; k > 0 && ext - k < 10 && file[k - 1] >= u'0' && file[k - 1] <= u'9';
         --k, scale *= 10) {
      n += static_cast<ULONGLONG>(file[k - 1] - u'0') * scale;
      if (file[k - 1] == u'0' || n < 2 || n > 0xFFFFFFFFULL) continue;
      candidates.emplace_back(file.substr(0, k - 1) + file.substr(ext), static_cast<DWORD>(n));
    }
    for (const auto& [name, number] : candidates) {
      if (!claims.listed) Read(claims, folder, name, GetFileAttributesW((folder + name).c_str()));
      auto it = claims.claims.find(name);
      if (it == claims.claims.end()) continue;
      for (const tCLAIM& c : it->second) {
        WCHAR volume[kArchivePathUnits];
        if (c.volumes >= number &&
            ArcVolumeName(volume, kArchivePathUnits, c.archive.c_str(), c.stored.c_str(), number) &&
            path == volume) {
          *owner = c.archive;
          return S_OK;
        }
      }
    }
    for (const auto& candidate : candidates)
      if (claims.unreadable.count(candidate.first)) {
        *owner = folder + candidate.first;
        return WU_E_OPEN_FILE;
      }
    return S_FALSE;
  }

 private:
  struct tCLAIM {
    std::u16string archive;  // the archive or package
    std::u16string stored;   // the archive name it stores (volume names are made from it)
    DWORD volumes;           // its volume count
  };
  struct tFOLDER {
    bool listed = false;  // every file was read; else possible owners are read one by one
    // By the file name that volume names are made from.
    std::unordered_map<std::u16string, std::vector<tCLAIM>> claims;
    std::unordered_set<std::u16string> unreadable;  // files that could not be read
    std::unordered_set<std::u16string> read;        // files read one by one
  };

  tFOLDER& Scan(const std::u16string& folder) {
    auto [it, added] = m_folders.try_emplace(folder);
    if (!added) return it->second;
    WIN32_FIND_DATAW item;
    HANDLE find = FindFirstFileW((folder + u"*").c_str(), &item);
    if (find == INVALID_HANDLE_VALUE) return it->second;
    bool stopped = false;
    do {
      std::u16string name = item.cFileName;
      if (name != u"." && name != u"..") Read(it->second, folder, name, item.dwFileAttributes);
      stopped = m_stop && m_stop->load();
    } while (!stopped && FindNextFileW(find, &item));
    FindClose(find);
    it->second.listed = !stopped;
    return it->second;
  }

  // Reads the file `name` of `folder`, with the attributes it was found
  // with, into `claims`.
  void Read(tFOLDER& claims, const std::u16string& folder, const std::u16string& name,
            DWORD attributes) {
    if (!claims.listed && !claims.read.insert(name).second) return;
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
      return;
    std::u16string path = folder + name, real;
    if (!ArcReplacedFile(path.c_str(), &real)) {
      claims.unreadable.insert(name);  // a loop, or a link that may not be followed
      return;
    }
    platform::FileIdentity id;
    if (platform::FileIdentityOf(path.c_str(), &id) &&
        std::find(m_own.begin(), m_own.end(), id) != m_own.end())
      return;
    HANDLE h = OpenRead(path.c_str());
    if (!h) {
      // Gone meanwhile, or a dangling link, is nothing to judge.
      DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        claims.unreadable.insert(name);
      return;
    }
    CArchive2 probe;
    HRESULT hr = probe.ReadEndRecord(h);
    CloseHandle(h);
    if (hr == WU_E_BAD_SIGNATURE) return;
    if (FAILED(hr)) {
      claims.unreadable.insert(name);
      return;
    }
    if (probe.m_volumeCount < 2) return;
    LPCWSTR stored = probe.m_archiveName;
    claims.claims[ArcFileNamePart(stored[0] ? stored : path.c_str())].push_back(
        {path, stored, probe.m_volumeCount});
  }

  // The operation's own files (what they are on disk: also reached through
  // a link, or a folder link on the way).
  std::vector<platform::FileIdentity> m_own;
  const std::atomic<bool>* m_stop;           // set when the operation is interrupted, or null
  std::unordered_map<std::u16string, tFOLDER> m_folders;
};

// ===========================================================================
// Self-extracting packages
// ===========================================================================

HRESULT CArchive2::GetSizeCreateSEA(LPCWSTR stub, ULONGLONG& size) {
  size = 0;
  ULONGLONG stubSize = 0;
  if (!ArcPathSize(stub, &stubSize))
    return Fail(WUARC_ERR_OPEN, u"GetSizeCreateSEA", stub, WU_E_CREATE_FILE);
  LONGLONG archive = GetArchiveSize();
  // A package as source contributes its archive, not its own stub.
  ULONGLONG archiveBytes = archive > 0 ? static_cast<ULONGLONG>(archive) - m_base : 0;
  size = stubSize + archiveBytes;
  return 0;
}

HRESULT CArchive2::IsSpaceForCreateSEA(LPCWSTR output, LPCWSTR stub) {
  if (!IsOpen() || m_mode != WUARC_MODE_SEA) return E_FAIL;
  WCHAR full[kArchivePathUnits], folder[kArchivePathUnits];
  if (!ArcFullPath(output, full, kArchivePathUnits)) return E_INVALIDARG;
  FolderOf(full, folder);
  if (!WuIsDirectory(folder))
    return Fail(WUARC_ERR_NO_FILE, u"IsSpaceForSEA", folder, WU_E_BAD_FILE_NAME);
  ULONGLONG need = 0;
  HRESULT hr = GetSizeCreateSEA(stub, need);
  if (FAILED(hr)) return hr;
  ULONGLONG free_units = 0;
  if (!ArcFreeUnits(folder, &free_units)) return E_FAIL;
  return ArcIsShort(need, free_units) ? 1 : 0;
}

// Writes the stub, then the source's archive (from its own base, so a
// package may serve as source too), then an end record whose base is the
// stub's size. Volume files are copied by Close.
HRESULT CArchive2::CreateSEA(LPCWSTR output, LPCWSTR stub, DWORD flags) {
  if (!IsOpen() || m_mode != WUARC_MODE_SEA || m_output) return E_FAIL;
  WCHAR outPath[kArchivePathUnits], stubPath[kArchivePathUnits];
  if (!ArcFullPath(output, outPath, kArchivePathUnits) ||
      !ArcFullPath(stub, stubPath, kArchivePathUnits))
    return Fail(WUARC_ERR_INVALID_ARG, u"CreateSEA", output, E_INVALIDARG);
  // Creating the output must never destroy one of the inputs, also not
  // through a link at the output's name.
  // A link that may not be followed (another user's in a shared folder) or
  // a loop of links is a file that cannot be created, not a bad argument.
  std::u16string outFile, stubFile;
  if (!ArcReplacedFile(outPath, &outFile))
    return Fail(WUARC_ERR_CREATE, u"CreateSEA", outPath, WU_E_CREATE_FILE);
  if (!ArcReplacedFile(stubPath, &stubFile))
    return Fail(WUARC_ERR_OPEN, u"CreateSEA", stubPath, WU_E_OPEN_FILE);
  if (lstrcmpW(outPath, m_path) == 0 || lstrcmpW(outPath, stubPath) == 0 || outFile == stubFile ||
      lstrcmpW(outFile.c_str(), m_path) == 0)
    return Fail(WUARC_ERR_INVALID_ARG, u"CreateSEA", outPath, E_INVALIDARG);
  HRESULT hr = IsSpaceForCreateSEA(outPath, stubPath);
  if (hr != 0) return Fail(WUARC_ERR_DISK_SPACE, u"CreateSEA", outPath, WU_E_NO_SPACE);

  // A stub that is a device, fifo or socket is refused unopened (OpenRead),
  // and an empty one as one that cannot be read: either would give a
  // "package" without a program in front.
  HANDLE stubIn = OpenRead(stubPath);
  ULONGLONG newBase = 0;
  if (!stubIn || !ArcFileSize(stubIn, &newBase) || newBase == 0) {
    if (stubIn) CloseHandle(stubIn);
    return Fail(WUARC_ERR_OPEN, u"CreateSEA", stubPath, WU_E_CREATE_FILE);
  }
  // The package is written as a work copy beside the file the output names
  // (a link's target), which Close puts in its place: an existing output
  // stays whole until then.
  m_output = ArcCreateWorkFile(outFile.c_str(), &m_workPath);
  if (!m_output) {
    CloseHandle(stubIn);
    return Fail(WUARC_ERR_CREATE, outPath, nullptr, WU_E_CREATE_FILE);
  }
  m_replacePath = outFile;
  ArcCopy(m_outputPath, kArchivePathUnits, outPath);
  bool nameOnly = (flags & WUARC_COPY_NAME_ONLY) != 0;

  BeginItem(u"Stub Executable", newBase, nameOnly);
  hr = BlockCopy(stubIn, 0, m_output, 0, newBase);
  CloseHandle(stubIn);
  if (SUCCEEDED(hr)) {
    Status(WUARC_STATUS_FINISHED);
    ULONGLONG archiveBytes = m_end.dirOffset + m_end.dirSize;
    BeginItem(u"Archive Entries", m_end.dirOffset, nameOnly);
    hr = BlockCopy(m_archive, m_base, m_output, newBase, archiveBytes);
    if (SUCCEEDED(hr)) {
      Status(WUARC_STATUS_FINISHED);
      // The stored name is the source's full path (its file name when the
      // path is too long): volume names are made from it.
      WCHAR name[kUmNameUnits];
      LPCWSTR source = PackageStoredName();
      if (!ArcCopy(name, kUmNameUnits, source)) ArcCopy(name, kUmNameUnits, ArcFileNamePart(source));
      tUMENDRECORD e = m_end;
      e.baseOffset = newBase;
      e.commentLength = static_cast<DWORD>(Length(m_comment));
      e.nameLength = static_cast<DWORD>(Length(name));
      e.thirdLength = 0;
      hr = WriteEndRecordTo(m_output, newBase + archiveBytes, e, m_comment, name);
      if (FAILED(hr)) hr = Fail(WUARC_ERR_WRITE, u"CreateSEA", outPath, WU_E_WRITE);
    }
  }
  if (FAILED(hr)) {
    // No half-built package is left behind.
    CloseHandle(m_output);
    m_output = nullptr;
    ArcDeleteWorkFile(m_workPath.c_str());
    m_workPath.clear();
    m_replacePath.clear();
    m_outputPath[0] = 0;
    return hr == WUARC_ANSWER_CANCEL ? hr : WU_E_WRITE;
  }
  return 0;
}

// The name a new package stores: the source's path, or for a source that is
// a package itself the name it stores (the stem of its volume files).
LPCWSTR CArchive2::PackageStoredName() const {
  return m_base > 0 && m_archiveName[0] ? m_archiveName : m_path;
}

// Close of mode 4: volume files 2..N of the source go beside the package.
// A file already at a volume's name that holds the same bytes is left; any
// other is replaced (never an archive of its own, which refuses the
// package). Each copy is written privately beside its name, keeps the
// source's times and permission bits, and is put in place by Close with
// the package, so that a failure leaves the files there as they were.
HRESULT CArchive2::CopySEAMultiFiles() {
  if (m_volumeCount <= 1) return 0;
  std::vector<std::u16string> targets;
  HRESULT hr = CheckVolumeTargets(m_outputPath, PackageStoredName(), m_volumeCount, true,
                                  u"CopySEAMultiFiles", &targets);
  if (FAILED(hr)) return hr;
  BeginItem(u"Entries", 0, true);
  for (DWORD n = 2; n <= m_volumeCount && SUCCEEDED(hr); ++n) {
    const std::u16string& target = targets[n - 2];
    if (target.empty()) continue;  // the same bytes are there already
    WCHAR source[kArchivePathUnits];
    VolumePath(n, source, kArchivePathUnits);
    HANDLE in = OpenRead(source);
    ULONGLONG size = 0;
    if (!in || !ArcFileSize(in, &size)) {
      if (in) CloseHandle(in);
      return Fail(WUARC_ERR_VOLUME_MISSING, u"CopySEAMultiFiles", source, WU_E_FILE_EXISTS);
    }
    tARCPLACEMENT made;
    made.target = target;
    HANDLE out = ArcCreateWorkFile(target.c_str(), &made.work);
    if (!out) {
      CloseHandle(in);
      return Fail(WUARC_ERR_WRITE, u"CopySEAMultiFiles", target.c_str(), WU_E_WRITE);
    }
    m_volumeWork.push_back(made);
    hr = BlockCopy(in, 0, out, 0, size);
    FILETIME created{}, accessed{}, modified{};
    if (SUCCEEDED(hr) && (!GetFileTime(in, &created, &accessed, &modified) ||
                          !SetFileTime(out, &created, &accessed, &modified) ||
                          !platform::SetFileModeLike(out, source)))
      hr = Fail(WUARC_ERR_WRITE, u"CopySEAMultiFiles", target.c_str(), WU_E_WRITE);
    CloseHandle(in);
    CloseHandle(out);
    if (SUCCEEDED(hr)) Status(WUARC_STATUS_COPYING);
  }
  if (SUCCEEDED(hr)) Status(WUARC_STATUS_FINISHED);
  return hr;
}

// Writes the stub and the archive of an open package as two files in a folder.
HRESULT CArchive2::SplitSEA(LPCWSTR folder, DWORD flags) {
  if (!IsOpen() || !m_endValid || m_mode == WUARC_MODE_CREATE) return E_FAIL;
  if (m_base == 0) return Fail(WUARC_ERR_OPEN, u"SplitSEA", m_path, WU_E_OPEN_FILE);
  ULONGLONG packageSize = 0, free_units = 0;
  ArcFileSize(m_archive, &packageSize);
  if (!folder || !WuIsDirectory(folder) || !ArcFreeUnits(folder, &free_units))
    return Fail(WUARC_ERR_INVALID_ARG, u"SplitSEA", folder, E_INVALIDARG);
  if (ArcIsShort(packageSize, free_units))
    return Fail(WUARC_ERR_DISK_SPACE, u"SplitSEA", folder, WU_E_NO_SPACE);
  bool ask = !(flags & WUARC_SPLIT_NO_ASK);

  WCHAR stubPath[kArchivePathUnits];
  if (!ArcJoin(stubPath, kArchivePathUnits, folder, kStubFileName))
    return Fail(WUARC_ERR_INVALID_ARG, u"SplitSEA", folder, E_INVALIDARG);
  // Each file is written as a work copy beside the file it replaces (the
  // file a link of that name points to), and the two take their names
  // together once both are whole: a failure leaves both files as they were.
  std::vector<tARCPLACEMENT> made;
  auto drop = [&]() {
    for (const tARCPLACEMENT& f : made)
      if (!f.work.empty()) ArcDeleteWorkFile(f.work.c_str());
  };
  // Ends the work file `h` of made.back(): whole, it gets the permission
  // bits of the file it replaces.
  auto finish = [&](HANDLE h, HRESULT hr, LPCWSTR path) {
    if (SUCCEEDED(hr) && !platform::SetFileModeLike(h, made.back().target.c_str()))
      hr = Fail(WUARC_ERR_WRITE, path, nullptr, WU_E_WRITE);
    CloseHandle(h);
    if (FAILED(hr)) drop();
    return hr;
  };
  // A "skip" keeps that file as it is; a cancel (also the answer where
  // nobody may be asked) writes neither file.
  HRESULT answer = ask && ArcFileExists(stubPath) ? AskOverwrite(stubPath) : 0;
  if (FAILED(answer)) return answer;
  if (answer == 0) {
    made.emplace_back();
    HANDLE h = ArcCreateWorkFileFor(stubPath, false, &made.back().target, &made.back().work);
    if (!h) return Fail(WUARC_ERR_CREATE, stubPath, nullptr, WU_E_CREATE_FILE);
    HRESULT hr = finish(h, BlockCopy(m_archive, 0, h, 0, m_base), stubPath);
    if (FAILED(hr)) return hr;
  }

  // The archive keeps its stored file name; a package without one is named
  // after itself with the extension ".ach".
  WCHAR name[kArchivePathUnits];
  ArcCopy(name, kArchivePathUnits, ArcFileNamePart(m_archiveName));
  if (!name[0]) {
    ArcCopy(name, kArchivePathUnits, ArcFileNamePart(m_path));
    WCHAR* dot = nullptr;
    for (WCHAR* p = name; *p; ++p)
      if (*p == u'.') dot = p;
    if (dot) *dot = 0;
    ArcAppend(name, kArchivePathUnits, u".ach");
  }
  WCHAR archivePath[kArchivePathUnits];
  if (!ArcJoin(archivePath, kArchivePathUnits, folder, name)) {
    drop();
    return Fail(WUARC_ERR_INVALID_ARG, u"SplitSEA", folder, E_INVALIDARG);
  }
  // A file there that another archive beside it (or beside the file a link
  // there names) reads as one of its volume files is never replaced, also
  // not when the caller says to.
  if (ArcFileExists(archivePath)) {
    std::unordered_set<std::u16string> own;
    std::u16string package;
    if (ArcReplacedFile(m_path, &package)) own.insert(package);
    for (const tARCPLACEMENT& f : made) own.insert({f.target, f.work});
    VolumeClaims claims(own, m_stop);
    HRESULT hr = CheckVolumeOwner(archivePath, std::u16string(), &claims);
    if (FAILED(hr)) {
      drop();
      return hr;
    }
  }
  answer = ask && ArcFileExists(archivePath) ? AskOverwrite(archivePath) : 0;
  if (FAILED(answer)) {
    drop();
    return answer;
  }
  if (answer == 0) {
    made.emplace_back();
    HANDLE h = ArcCreateWorkFileFor(archivePath, false, &made.back().target, &made.back().work);
    if (!h || (made.size() > 1 && made[0].target == made[1].target)) {
      if (h) CloseHandle(h);
      drop();
      return Fail(WUARC_ERR_CREATE, archivePath, nullptr, WU_E_CREATE_FILE);
    }
    ULONGLONG archiveBytes = m_end.dirOffset + m_end.dirSize;
    HRESULT hr = BlockCopy(m_archive, m_base, h, 0, archiveBytes);
    if (SUCCEEDED(hr)) {
      tUMENDRECORD e = m_end;
      e.baseOffset = 0;
      LPCWSTR storedName = m_volumeCount > 1 ? m_archiveName : u"";
      e.commentLength = static_cast<DWORD>(Length(m_comment));
      e.nameLength = static_cast<DWORD>(Length(storedName));
      e.thirdLength = 0;
      hr = WriteEndRecordTo(h, archiveBytes, e, m_comment, storedName);
      if (FAILED(hr)) hr = Fail(WUARC_ERR_WRITE, archivePath, nullptr, WU_E_WRITE);
    }
    hr = finish(h, hr, archivePath);
    if (FAILED(hr)) return hr;
  }
  if (!ArcPlaceWorkFiles(&made)) {
    drop();
    return Fail(WUARC_ERR_WRITE, made.back().target.c_str(), nullptr, WU_E_WRITE);
  }
  return 0;
}

// ===========================================================================
// Volumes
// ===========================================================================

HRESULT CArchive2::DeleteVolumeFiles(DWORD count) {
  for (DWORD n = 2; n <= count; ++n) {
    WCHAR volume[kArchivePathUnits];
    if (ArcVolumeName(volume, kArchivePathUnits, m_path, m_oldArchiveName, n)) DeleteFileW(volume);
  }
  return 0;
}

// Removes the new volume files of a split or a package that were not put
// in place.
void CArchive2::DropVolumeWork() {
  for (const tARCPLACEMENT& v : m_volumeWork)
    if (!v.work.empty()) ArcDeleteWorkFile(v.work.c_str());
  m_volumeWork.clear();
}

// S_OK when the file opens as an archive of its own (its end record
// describes a directory in it), 1 when it does not, WU_E_OPEN_FILE when it
// cannot be read.
HRESULT CArchive2::IsArchiveFile(LPCWSTR path) {
  HANDLE h = OpenRead(path);
  if (!h) return WU_E_OPEN_FILE;
  CArchive2 probe;
  HRESULT hr = probe.ReadEndRecord(h);
  CloseHandle(h);
  if (hr == S_OK) return S_OK;
  return hr == WU_E_BAD_SIGNATURE ? 1 : WU_E_OPEN_FILE;
}

// Refuses `volume` (a volume file's name that an operation writes, joins or
// deletes) when another archive beside it counts it as one of its volume
// files, and likewise `target`, the file that name stands for (links
// followed; found here when empty), in its own folder: both files are
// named. A possible owner that cannot be read refuses too. 0 otherwise.
HRESULT CArchive2::CheckVolumeOwner(LPCWSTR volume, std::u16string target, VolumeClaims* claims) {
  WCHAR full[kArchivePathUnits];
  std::u16string name = ArcFullPath(volume, full, kArchivePathUnits) ? full : volume, owner;
  HRESULT hr = claims->Find(name, &owner);
  if (hr == S_FALSE && (!target.empty() || ArcReplacedFile(volume, &target)) && target != name) {
    name = target;
    hr = claims->Find(name, &owner);
  }
  if (hr == S_OK)
    return Fail(WUARC_ERR_VOLUME_IN_WAY, name.c_str(), owner.c_str(), WU_E_FILE_EXISTS);
  if (FAILED(hr)) return Fail(WUARC_ERR_OPEN, owner.c_str(), nullptr, WU_E_OPEN_FILE);
  return 0;
}

// Checks, before anything is written, the names of volume files 2..count
// that a split or a package puts beside `path` (named from the stored name
// `stored`). Each must be a name the file system takes, and what is there
// may be replaced: not a folder, not a device, not a read-only file, not a
// file that cannot be read, not an archive of its own (a user's archive
// that happens to have the name; the volumes of an earlier split hold data
// without an end record). No two volumes, and no volume and the archive,
// may stand for one file. No name may be one that another archive or
// package beside it, or beside the file it stands for, counts as its
// volume file (CheckVolumeOwner), also where no file is there yet: a
// volume written there would be read as that archive's. For a package
// (`package`), the source volume must be there and not empty, and a file
// holding the same bytes is left as it is. `targets` receives per volume
// the file to replace (links followed), or an empty name for one to leave.
HRESULT CArchive2::CheckVolumeTargets(LPCWSTR path, LPCWSTR stored, DWORD count, bool package,
                                      LPCWSTR operation, std::vector<std::u16string>* targets) {
  targets->clear();
  std::unordered_set<std::u16string> own{m_replacePath, m_workPath};
  // A package's source volume files and their sizes.
  std::vector<std::pair<std::u16string, ULONGLONG>> sources;
  for (DWORD n = 2; n <= count; ++n) {
    WCHAR volume[kArchivePathUnits], source[kArchivePathUnits];
    std::u16string target;
    // A package stops at the first source volume that is missing (a
    // damaged count need not be walked), and any run at an interruption.
    ULONGLONG size = 0;
    if (package && (!VolumePath(n, source, kArchivePathUnits) || !ArcPathSize(source, &size)))
      return Fail(WUARC_ERR_VOLUME_MISSING, operation, source, WU_E_FILE_EXISTS);
    if (package) sources.emplace_back(source, size);
    if (m_stop && m_stop->load()) return WUARC_ANSWER_CANCEL;
    if (!ArcVolumeName(volume, kArchivePathUnits, path, stored, n))
      return Fail(WUARC_ERR_CREATE, operation, path, WU_E_CREATE_FILE);
    if (!ArcReplacedFile(volume, &target) || !own.insert(target).second)
      return Fail(WUARC_ERR_CREATE, volume, nullptr, WU_E_CREATE_FILE);
    targets->push_back(std::move(target));
  }
  // The files of this split or package itself are not read for claims.
  VolumeClaims claims(own, m_stop);
  for (DWORD n = 2; n <= count; ++n) {
    WCHAR volume[kArchivePathUnits];
    ArcVolumeName(volume, kArchivePathUnits, path, stored, n);
    std::u16string& target = (*targets)[n - 2];
    LPCWSTR source = package ? sources[n - 2].first.c_str() : nullptr;
    if (package && sources[n - 2].second == 0)
      return Fail(WUARC_ERR_COPY, operation, source, WU_E_BAD_DATA);
    DWORD a = GetFileAttributesW(target.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
      if (!ArcCanCreate(target.c_str()))
        return Fail(WUARC_ERR_CREATE, volume, nullptr, WU_E_CREATE_FILE);
    } else if (package && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) &&
               SameContents(target.c_str(), source)) {
      target.clear();  // nothing to replace, read-only or not
      continue;
    } else if (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY)) {
      return Fail(WUARC_ERR_CREATE, volume, nullptr, WU_E_CREATE_FILE);
    } else {
      HRESULT kind = IsArchiveFile(target.c_str());
      if (kind == S_OK)
        return Fail(WUARC_ERR_ARCHIVE_IN_WAY, operation, target.c_str(), WU_E_FILE_EXISTS);
      if (FAILED(kind)) return Fail(WUARC_ERR_OPEN, operation, target.c_str(), WU_E_OPEN_FILE);
    }
    HRESULT hr = CheckVolumeOwner(volume, target, &claims);
    if (FAILED(hr)) return hr;
  }
  return 0;
}

// Keeps the first share of the entry data (and the whole directory) in the
// archive and writes the rest into volume files 2..N of volumeSize bytes.
// Every volume's name is checked first (CheckVolumeTargets): a name that
// cannot exist, a file that could never be replaced or a user's archive
// refuses the split before anything is written. Each volume is then
// written as a private work file beside its name, which Close puts in
// place (replacing the volume file of an earlier split) together with the
// archive. A failure removes the volume work files made so far; the
// archive and any file at a volume's name stay as they were.
HRESULT CArchive2::SplitArchive(LONGLONG volumeSize, DWORD flags) {
  if (!IsOpen() || m_mode != WUARC_MODE_VOLUMES) return E_FAIL;
  if (m_volumeCount > 1) return E_FAIL;
  ULONGLONG data = m_end.dirOffset;
  if (volumeSize <= 0) return Fail(WUARC_ERR_INVALID_ARG, u"SplitArchive", m_path, E_INVALIDARG);
  if (data == 0) return 0;
  ULONGLONG v = static_cast<ULONGLONG>(volumeSize);
  if (v > data) return Fail(WUARC_ERR_INVALID_ARG, u"SplitArchive", m_path, E_INVALIDARG);
  WCHAR folder[kArchivePathUnits];
  FolderOf(m_path, folder);
  ULONGLONG free_units = 0;
  if (!ArcFreeUnits(folder, &free_units) || ArcIsShort(data, free_units))
    return Fail(WUARC_ERR_DISK_SPACE, u"SplitArchive", folder, WU_E_NO_SPACE);
  bool nameOnly = (flags & WUARC_COPY_NAME_ONLY) != 0;

  // Volume names follow the reading rule: beside the archive, from the
  // stored name that the new end record will carry.
  LPCWSTR stem = m_base > 0 && m_archiveName[0] ? m_archiveName : m_path;
  WCHAR newName[kUmNameUnits];
  if (!ArcCopy(newName, kUmNameUnits, ArcFileNamePart(stem)))
    return Fail(WUARC_ERR_INVALID_ARG, u"SplitArchive", stem, E_INVALIDARG);
  ULONGLONG tail = kUmEndRecordSize + m_base + m_end.dirSize +
                   2ULL * (Length(m_comment) + Length(newName));
  ULONGLONG first = v > tail ? v - tail : 0;
  ULONGLONG volumes = 1 + (data - first + v - 1) / v;
  if (volumes > 0xFFFFFFFFULL)
    return Fail(WUARC_ERR_INVALID_ARG, u"SplitArchive", m_path, E_INVALIDARG);
  DWORD count = static_cast<DWORD>(volumes);
  std::vector<std::u16string> targets;
  HRESULT hr = CheckVolumeTargets(m_path, newName, count, false, u"SplitArchive", &targets);
  if (FAILED(hr)) return hr;

  BeginItem(m_path, v, nameOnly);
  hr = BlockCopy(m_archive, m_base, m_output, m_base, first);
  ULONGLONG pos = first;
  for (DWORD n = 2; n <= count && SUCCEEDED(hr); ++n) {
    // A volume holds the archive's data, so it gets the archive's
    // permission bits once written (until then only its owner may read it).
    WCHAR volume[kArchivePathUnits];
    ArcVolumeName(volume, kArchivePathUnits, m_path, newName, n);
    tARCPLACEMENT made;
    made.target = targets[n - 2];
    HANDLE h = ArcCreateWorkFile(made.target.c_str(), &made.work);
    if (!h) {
      hr = Fail(WUARC_ERR_CREATE, volume, nullptr, WU_E_CREATE_FILE);
      break;
    }
    m_volumeWork.push_back(made);
    ULONGLONG chunk = data - pos < v ? data - pos : v;
    BeginItem(volume, chunk, nameOnly);
    hr = BlockCopy(m_archive, m_base + pos, h, 0, chunk);
    if (SUCCEEDED(hr) && !platform::SetFileModeLike(h, m_replacePath.c_str()))
      hr = Fail(WUARC_ERR_WRITE, volume, nullptr, WU_E_WRITE);
    CloseHandle(h);
    if (SUCCEEDED(hr)) Status(WUARC_STATUS_FINISHED);
    pos += chunk;
  }
  if (SUCCEEDED(hr))
    hr = BlockCopy(m_archive, m_base + data, m_output, m_base + first, m_end.dirSize);
  if (SUCCEEDED(hr)) {
    m_volumeCount = count;
    m_writePos = first + m_end.dirSize;
    m_written = m_end.entryCount2;
    ArcCopy(m_archiveName, kUmNameUnits, newName);
    hr = AddEndOfCentralDir(first);
  }
  if (SUCCEEDED(hr)) hr = TruncateOutput();
  if (FAILED(hr)) {
    DropVolumeWork();
    return hr;
  }
  m_changed = TRUE;
  return 0;
}

HRESULT CArchive2::GetSizeMerge(ULONGLONG& size) {
  LONGLONG total = GetArchiveSize();
  size = total > 0 ? static_cast<ULONGLONG>(total) : 0;
  return 0;
}

HRESULT CArchive2::IsSpaceForMerge() {
  if (!IsOpen() || m_mode != WUARC_MODE_VOLUMES) return E_FAIL;
  ULONGLONG need = 0, free_units = 0;
  GetSizeMerge(need);
  WCHAR folder[kArchivePathUnits];
  FolderOf(m_path, folder);
  if (!ArcFreeUnits(folder, &free_units)) return E_FAIL;
  return ArcIsShort(need, free_units) ? 1 : 0;
}

// Joins volume files 2..N behind the first volume's data in the work copy.
// The volume files are deleted by Close, only after the merged archive has
// replaced the old one.
HRESULT CArchive2::MergeArchive(DWORD flags) {
  if (!IsOpen() || m_mode != WUARC_MODE_VOLUMES) return E_FAIL;
  if (m_volumeCount < 2) return Fail(WUARC_ERR_NO_ARCHIVE, u"MergeArchive", m_path, E_FAIL);
  if (IsSpaceForMerge() != 0) return Fail(WUARC_ERR_DISK_SPACE, u"MergeArchive", m_path, WU_E_NO_SPACE);
  // A volume file that another archive beside it (or beside the file a
  // link there names) counts as its own too is neither joined nor deleted:
  // whose data it holds cannot be told. The joining below stops at the
  // first volume file that is missing.
  std::unordered_set<std::u16string> own{m_replacePath, m_workPath};
  std::vector<std::u16string> targets;
  for (DWORD n = 2; n <= m_volumeCount; ++n) {
    WCHAR volume[kArchivePathUnits];
    std::u16string target;
    if (!VolumePath(n, volume, kArchivePathUnits) || !ArcFileExists(volume) ||
        !ArcReplacedFile(volume, &target))
      break;
    own.insert(target);
    targets.push_back(std::move(target));
  }
  VolumeClaims claims(own, m_stop);
  for (DWORD n = 2; n - 2 < targets.size(); ++n) {
    WCHAR volume[kArchivePathUnits];
    VolumePath(n, volume, kArchivePathUnits);
    HRESULT hr = CheckVolumeOwner(volume, targets[n - 2], &claims);
    if (FAILED(hr)) return hr;
  }
  bool nameOnly = (flags & WUARC_COPY_NAME_ONLY) != 0;
  ULONGLONG data = m_end.dirOffset;
  BeginItem(m_path, data, nameOnly);
  HRESULT hr = BlockCopy(m_archive, m_base, m_output, m_base, data);
  ULONGLONG pos = data;
  for (DWORD n = 2; n <= m_volumeCount && SUCCEEDED(hr); ++n) {
    WCHAR volume[kArchivePathUnits];
    HANDLE h = VolumePath(n, volume, kArchivePathUnits) ? OpenRead(volume) : nullptr;
    ULONGLONG size = 0;
    if (!h || !ArcFileSize(h, &size)) {
      if (h) CloseHandle(h);
      return Fail(WUARC_ERR_OPEN, volume, nullptr, WU_E_CREATE_FILE);
    }
    BeginItem(volume, size, nameOnly);
    hr = BlockCopy(h, 0, m_output, m_base + pos, size);
    CloseHandle(h);
    pos += size;
  }
  if (SUCCEEDED(hr)) hr = BlockCopy(m_archive, m_base + data, m_output, m_base + pos, m_end.dirSize);
  if (FAILED(hr)) return hr;
  // Every entry must lie in the joined data with its local header where the
  // directory says: a file come to a volume's name that is not this
  // archive's volume (another archive, other data) is refused, so that no
  // damaged archive replaces the split one and that file is not deleted.
  tARCENTRY e;
  for (hr = FindFirst(&e); hr == 0; hr = FindNext(&e)) {
    BYTE signature[4];
    ULONGLONG end = 0;
    if (__builtin_add_overflow(UmDataOffset(e.record), e.record.facts.storedSize, &end) ||
        end > pos ||
        !ArcReadExact(m_output, m_base + e.record.localOffset, signature, 4) ||
        UmGet32(signature) != kUmLocalSignature) {
      // The message names a volume file that is an archive of its own, the
      // usual cause, or else the entry the volumes do not hold.
      for (DWORD n = 2; n <= m_volumeCount; ++n) {
        WCHAR volume[kArchivePathUnits];
        if (VolumePath(n, volume, kArchivePathUnits) && IsArchiveFile(volume) == S_OK)
          return Fail(WUARC_ERR_ARCHIVE_IN_WAY, u"MergeArchive", volume, WU_E_BAD_DATA);
      }
      return Fail(WUARC_ERR_CRC, u"MergeArchive", e.name, WU_E_BAD_DATA);
    }
  }
  if (FAILED(hr)) return hr;
  DWORD volumes = m_volumeCount;
  ArcCopy(m_oldArchiveName, kUmNameUnits, m_archiveName);
  m_volumeCount = 1;
  if (m_base == 0) m_archiveName[0] = 0;
  m_writePos = pos + m_end.dirSize;
  m_written = m_end.entryCount2;
  hr = AddEndOfCentralDir(pos);
  if (SUCCEEDED(hr)) hr = TruncateOutput();
  if (FAILED(hr)) return hr;
  m_volumesToDelete = volumes;
  m_changed = TRUE;
  return 0;
}

// ===========================================================================
// Comments
// ===========================================================================

// Rewrites the end record in place with a new comment. Bytes that followed
// the old end record (a signature block, for example) are kept behind the
// new one, and the file ends where they end. A write that fails part-way
// (a full disk) puts back the bytes it overwrote and the old length, so the
// archive stays readable as it was.
HRESULT CArchive2::Annotate(LPCWSTR path, LPCWSTR comment, CWuArchiveProgress* told) {
  if (IsOpen()) return E_FAIL;
  CWuArchiveProgress* progress = told ? told : m_progress;
  ResetState();
  m_progress = progress;
  if (!ArcFullPath(path, m_path, kArchivePathUnits))
    return Fail(WUARC_ERR_OPEN, u"Annotate", path, WU_E_CREATE_FILE);
  HANDLE h = CreateFileW(m_path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(WUARC_ERR_OPEN, u"Annotate", m_path, WU_E_CREATE_FILE);
  // Held until the comment is in place: a rewrite meanwhile fails, and one
  // that replaced the archive first makes this one fail.
  tARCSTAMP stamp;
  bool stamped = false;
  HRESULT hr = S_OK;
  if (!ArcTakeForChange(h, m_path, &stamp, &stamped)) {
    hr = Fail(WUARC_ERR_CHANGED, u"Annotate", m_path, WU_E_WRITE);
  } else {
    hr = ReadEndRecord(h);
    if (FAILED(hr)) hr = Fail(WUARC_ERR_SIGNATURE, u"Annotate", m_path, WU_E_BAD_SIGNATURE);
  }
  ULONGLONG size = 0;
  ArcBuffer trailing;
  ULONGLONG trailingBytes = 0;
  if (SUCCEEDED(hr) && ArcFileSize(h, &size)) {
    ULONGLONG oldEnd = m_endAt + UmEndRecordBytes(m_end);
    trailingBytes = size > oldEnd ? size - oldEnd : 0;
    if (!trailing.Allocate(trailingBytes ? trailingBytes : 1))
      hr = Fail(WUARC_ERR_MEMORY, u"Annotate", m_path, E_OUTOFMEMORY);
    else if (!ArcReadExact(h, oldEnd, trailing.get(), static_cast<DWORD>(trailingBytes)))
      hr = Fail(WUARC_ERR_READ, u"Annotate", m_path, WU_E_READ);
  }
  if (SUCCEEDED(hr)) {
    WuStrCpyNLen(m_comment, comment, kUmCommentUnits);
    tUMENDRECORD e = m_end;
    e.commentLength = static_cast<DWORD>(Length(m_comment));
    e.nameLength = static_cast<DWORD>(Length(m_archiveName));
    e.thirdLength = 0;
    ULONGLONG at = m_base + m_end.dirOffset + m_end.dirSize;
    ULONGLONG end = at + UmEndRecordBytes(e);
    ULONGLONG newSize = end + trailingBytes;
    // The old bytes that the new ones overwrite.
    DWORD keep = static_cast<DWORD>((newSize < size ? newSize : size) - at);
    ArcBuffer before(keep ? keep : 1);
    if (!before) hr = Fail(WUARC_ERR_MEMORY, u"Annotate", m_path, E_OUTOFMEMORY);
    else if (!ArcReadExact(h, at, before.get(), keep))
      hr = Fail(WUARC_ERR_READ, u"Annotate", m_path, WU_E_READ);
    if (SUCCEEDED(hr) && (FAILED(WriteEndRecordTo(h, at, e, m_comment, m_archiveName)) ||
                          !ArcWriteAt(h, end, trailing.get(), static_cast<DWORD>(trailingBytes)) ||
                          !ArcSetFileSize(h, newSize))) {
      ArcWriteAt(h, at, before.get(), keep);
      ArcSetFileSize(h, size);
      hr = Fail(WUARC_ERR_WRITE, u"Annotate", m_path, WU_E_WRITE);
    }
  }
  CloseHandle(h);
  ReleaseAll();
  ResetState();
  m_progress = progress;
  return FAILED(hr) ? hr : 0;
}

HRESULT CArchive2::GetVolumeComment(LPWSTR buffer, int size) {
  if (!IsOpen()) return Fail(WUARC_ERR_NO_ARCHIVE, u"GetVolumeComment", nullptr, E_FAIL);
  if (!m_endValid) return WU_E_BAD_SIGNATURE;
  int length = Length(m_comment);
  if (!buffer || size <= length)
    return Fail(WUARC_ERR_BUFFER, u"GetVolumeComment", nullptr, WU_E_BUFFER_TOO_SMALL);
  WuStrCpyNLen(buffer, m_comment, size);
  return 0;
}

// ===========================================================================
// Validation
// ===========================================================================

HRESULT CArchive2::ValidateEntry(LPCWSTR pattern) {
  if (!IsOpen() || !m_endValid || m_mode == WUARC_MODE_CREATE || m_mode == WUARC_MODE_VOLUMES)
    return E_FAIL;
  tARCPATTERN p;
  if (!ArcParsePattern(pattern, &p))
    return Fail(WUARC_ERR_BUFFER, u"ValidateEntry", pattern, WU_E_BUFFER_TOO_SMALL);
  ULONGLONG need = 0;
  SizeOfMatches(pattern, &need);
  LONG pick;
  HRESULT hr = PickExact(p, &pick);
  if (FAILED(hr)) return hr;
  BeginItem(pattern, need, false);
  HRESULT result = 1;  // nothing matched
  tARCENTRY e;
  for (hr = FindFirst(&e); hr == 0; hr = FindNext(&e)) {
    if (!Takes(p, pick, e)) continue;
    result = ValidateEntryData(e);
    if (FAILED(result) || p.kind == ArcPatternKind::kExact) break;
  }
  if (FAILED(hr)) result = hr;
  Status(WUARC_STATUS_FINISHED);
  return result;
}

HRESULT CArchive2::ValidateEntry(LONG index) {
  if (!IsOpen() || !m_endValid || m_mode == WUARC_MODE_CREATE || m_mode == WUARC_MODE_VOLUMES)
    return 0;
  tARCENTRY e;
  if (!EntryByIndex(index, &e)) return 0;
  BeginItem(e.name, e.record.facts.storedSize, false);
  HRESULT hr = ValidateEntryData(e);
  Status(WUARC_STATUS_FINISHED);
  return hr;
}

// Reads an entry's stored bytes (across volume files) and checks their CRC.
HRESULT CArchive2::ValidateEntryData(const tARCENTRY& entry) {
  if (!EnsureBuffers()) return Fail(WUARC_ERR_MEMORY, entry.name, nullptr, E_OUTOFMEMORY);
  SetItem(entry.name);
  Status(WUARC_STATUS_VALIDATING);
  uLong crc = crc32(0L, Z_NULL, 0);
  ULONGLONG remaining = entry.record.facts.storedSize;
  tARCSTREAM in{};
  HRESULT hr = remaining > 0 ? OpenStream(UmDataOffset(entry.record), &in) : 0;
  while (SUCCEEDED(hr) && remaining > 0) {
    DWORD want = remaining < kArchiveBlockSize ? static_cast<DWORD>(remaining) : kArchiveBlockSize;
    DWORD got = 0;
    hr = ReadStream(&in, m_block, want, &got);
    if (FAILED(hr)) break;
    crc = crc32(crc, m_block, got);
    remaining -= got;
    AddBytes(got);
    if (Poll() == WUARC_ANSWER_CANCEL) hr = WUARC_ANSWER_CANCEL;
  }
  CloseStream(&in);
  if (FAILED(hr)) return hr;
  Status(WUARC_STATUS_ENTRY_DONE);
  if (static_cast<DWORD>(crc) != entry.record.facts.storedCrc)
    return Fail(WUARC_ERR_CRC, entry.name, nullptr, WU_E_BAD_DATA);
  return 0;
}

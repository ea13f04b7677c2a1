// Symbolic links that the library follows itself, by reading their text,
// to find the file a write replaces: the text read, and the protection of
// shared folders that holds for every final link so followed. For the
// sources of platform/ (Linux paths), not for use outside it.
//
// Folders that every user may write and only owners may clean (sticky and
// writable by all, such as the system's temporary folder) are where one
// user can leave a link for another to write through. The system guards
// them when its own setting asks for it: a final link there (the last name
// of a path, and the last name of each link's text that such a link leads
// to) is followed only when it belongs to the one who follows it or to the
// folder's owner; a link to a folder on the way is followed whoever left it.
// Where the library reads a link's text and follows it itself, the system
// never sees the link, so the library keeps that rule here, whatever the
// machine's setting; refused links give EACCES (ERROR_ACCESS_DENIED).
#pragma once

#include <string>

namespace platform {

// The text of the symbolic link `path`, of any length; 0 or errno.
int ReadLinkText(const std::string& path, std::string* text);

// Follows every final symbolic link of a Linux path in place: a relative
// link's text is read from the link's own folder, and a dangling link gives
// the name it points to. ".." that a link's text brought in is settled
// against the folders as they are (the library's mapping folds ".." by the
// text alone). Every final link followed, each one of the chain, is held
// to the shared-folder rule above, as the system holds final links only;
// folder links on the way, those met in settling ".." too, are followed as
// the system follows them. Returns 0, or EACCES for a link that rule
// refuses, ELOOP for a loop of links, or the errno of a link that cannot be
// read.
int FollowFinalLinks(std::string* path);

// Whether an open of `path` that lets the system follow its final links
// keeps the shared-folder rule: EACCES when a final link of it is one the
// rule refuses, else 0. *exact is set when the name lies in a shared
// folder and is no link now: the open must then not follow a link that
// another user puts there meanwhile.
int MayOpenFollowing(const std::string& path, bool* exact);

}  // namespace platform

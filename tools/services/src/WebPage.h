// velmora-services WebPage: the browser edition's page served beside the games service
// (--web DIR), so one server is all a phone on the same network needs to open. Private
// to the server.
#pragma once
#include <string>

namespace httplib {
class Server;
}

namespace velmora::services {

// Serves the files under `dir` to GET and HEAD at their paths ("/" is index.html), after
// the service's own routes, which keep theirs (/v1/...): each with its type, compressed
// with gzip where the browser takes it and the type gains from it, with an ETag that a
// cached reload asks after, and the cross-origin isolation the game's threads need
// (COOP and COEP). A path that would leave `dir`, or names no file, is 404.
void ServeWebPage(httplib::Server& http, const std::string& dir);

}  // namespace velmora::services

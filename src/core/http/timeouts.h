// How long one request may take, named by the kind of work it asks of the other side. A request
// takes the class of its work (whole seconds, bounding the whole exchange); a wait that fits none
// stays a named constant where it is used, with its reason.
#pragma once

namespace tolv::timeouts {

// A request the command can do without: failed or slow, it only leaves something out (the report of
// a finished sync, the plugin registry with its cached copy to fall back on, a profile ensured on the
// side of the context bundle).
inline constexpr unsigned kAsideSeconds = 10;
// A small reply the server has at hand: capabilities, health, settings, the caller's identity, a
// look-up before a change, one poll of a job's status.
inline constexpr unsigned kQuickSeconds = 15;
// One ordinary request: a record, a page of a list, a search, a preview, a plain change.
inline constexpr unsigned kStandardSeconds = 30;
// A request the server works at before it answers: ranked search, a new record embedded, a change
// applied, merged or moved, a provider tested, a session's messages written.
inline constexpr unsigned kWorkSeconds = 60;
// Work across a whole Space or a large body: the previews of a Space merge and of a retype, the
// repair of entities, the upload of a bulk thread import.
inline constexpr unsigned kLongSeconds = 120;
// A long job answered by one request: an evaluation run, the skill builder, a wiki export, a Space
// merge, a retype.
inline constexpr unsigned kJobSeconds = 300;
// Work across a whole account or index: data export and import, reindexing, installing a model.
inline constexpr unsigned kBulkSeconds = 600;
// A streamed answer, read as it is written.
inline constexpr unsigned kStreamSeconds = 900;
// A document sent to be ingested before the reply: a file uploaded, or a page fetched by the server.
inline constexpr unsigned kIngestSeconds = 1800;

}  // namespace tolv::timeouts

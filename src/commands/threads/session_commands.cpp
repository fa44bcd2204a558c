/*
 * Turns what was typed on the command line into checked values before any session is read, and
 * gives the session readers their files, environment and warning output. A project path is
 * expanded from HOME, joined to the working folder, rid of a trailing dot and then normalized; a
 * file to open stops before the last step. The two checks print their own refusal, as JSON or as a
 * line on stderr, and then throw Exit, so a caller that gets control back may go on without
 * testing anything.
 */
#include "commands/threads/session_commands.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/context.h"
#include "core/env.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/http/body_text.h"
#include "sessions/common/paths.h"
#include "sessions/session_sources.h"

namespace tolv {
namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// "~" and "~/rest" expanded with HOME (only a forward slash after "~" counts).
std::filesystem::path expand_home(std::string_view typed, const Env& env) {
    if (typed != "~" && !typed.starts_with("~/")) {
        return std::filesystem::path(std::string(typed));
    }
    // Without HOME, "~/x" becomes the relative "x", which absolute_path_text then joins to the
    // working folder.
    const std::filesystem::path home(env.get("HOME").value_or(""));
    if (typed == "~") {
        return home;
    }
    return home / std::string(typed.substr(2));
}

// A trailing "/." goes with the whole run of separators before it; a bare drive keeps one "\".
std::string drop_trailing_dot(std::string text) {
    // The dot must follow a separator, so "notes." and "a/.." come back unchanged, while "a/b//."
    // becomes "a/b".
    if (text.size() <= 1 || text.back() != '.' || !is_separator(text[text.size() - 2])) {
        return text;
    }
    text.pop_back();
    while (!text.empty() && is_separator(text.back())) {
        text.pop_back();
    }
    // Nothing but separators stood before the dot, as in "/.", so the root is what remains.
    if (text.empty()) {
        return "/";
    }
    // "C:\." has been cut to "C:", which on Windows means the drive's current folder and not its
    // root.
    if (text.back() == ':') {
        text.push_back('\\');
    }
    return text;
}

}  // namespace

// The readers get this object's own address for their warnings, which is why the class cannot be
// copied: a copy's m_io would still point at the original.
SessionReading::SessionReading(Context& context)
    : m_context(context), m_io{context.fs(), context.env(), nullptr, this} {}

void SessionReading::skipped(std::string_view warning) {
    // insert gives false in second for a text already in the set, so a repeat prints nothing.
    if (m_told.insert(std::string(warning)).second) {
        m_context.err() << "Warning: " << warning << '\n';
    }
}

std::string checked_session_client(Context& context, std::string_view source_app, SessionCommand command) {
    if (sessions::is_supported_client(source_app)) {
        return std::string(sessions::canonical_client_name(source_app));
    }
    std::string message = "Must be one of: ";
    for (std::size_t i = 0; i < sessions::SUPPORTED_CLIENTS.size(); ++i) {
        message += (i == 0 ? "" : ", ");
        message += sessions::SUPPORTED_CLIENTS[i];
    }
    if (context.json()) {
        Json object = Json::object();
        if (command == SessionCommand::Sync) {
            object["status"] = "error";
        }
        object["error"] = "invalid_client";
        object["message"] = message;
        context.print_json(object);
    } else {
        context.err() << "Invalid Client: '" << source_app << "' is not supported. " << message << '\n';
    }
    throw Exit{1};
}

std::string absolute_path_text(std::string_view typed, const Env& env, const FileSystem& fs) {
    std::filesystem::path path = expand_home(typed, env);
    if (!path.is_absolute()) {
        std::filesystem::path base;
        try {
            base = fs.current_dir();
        } catch (const FileError&) {
            // A working folder that is gone leaves the path as typed rather than failing the command.
        }
        // An empty base leaves path as it is.
        path = base / path;
    }
    return drop_trailing_dot(http::decode_utf8_lossy(path.native()));
}

std::string normalize_project_path(std::string_view project, const Env& env, const FileSystem& fs) {
    return sessions::normalize_path(absolute_path_text(project, env, fs));
}

void require_existing_path(Context& context, const std::string& path) {
    if (context.fs().info_following(path).exists()) {
        return;
    }
    if (context.json()) {
        Json object = Json::object();
        object["error"] = "path_not_found";
        object["path"] = path;
        context.print_json(object);
    } else {
        context.err() << "Path Not Found: " << path << '\n';
    }
    throw Exit{1};
}

std::string path_file_text(const std::string& path) {
    return http::decode_utf8_lossy(sessions::file_name_of(path).value_or(""));
}

std::string path_text(const std::string& path) {
    return http::decode_utf8_lossy(path);
}

}  // namespace tolv

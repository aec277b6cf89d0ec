#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zav::codegen {

// A template that could not be found, read, parsed or rendered. what() reads
// "[<source>] template '<id>': <detail>"; the source is "embedded" (rendering
// by id, includes), "string" (renderString) or an override file's path.
class TemplateError : public std::runtime_error {
 public:
  TemplateError(std::string id, const std::string& detail, std::string source);

  const std::string& id() const { return id_; }
  const std::string& source() const { return source_; }

 private:
  std::string id_;
  std::string source_;
};

// The templates compiled into the toolkit, replaceable per project by
// "<id>.inja" files below a template folder, rendered against JSON data.
// Ids use "/" and carry no extension ("codegen/pch_h"). Includes always
// resolve to the embedded texts. One thread at a time.
class TemplateRegistry {
 public:
  TemplateRegistry();
  ~TemplateRegistry();
  TemplateRegistry(TemplateRegistry&& other) noexcept;
  TemplateRegistry& operator=(TemplateRegistry&& other) noexcept;
  TemplateRegistry(const TemplateRegistry&) = delete;
  TemplateRegistry& operator=(const TemplateRegistry&) = delete;

  // Registers every "<id>.inja" file below `dir` whose id is embedded; other
  // files are skipped with a warning, a missing folder only warns. Throws
  // TemplateError for a file that cannot be parsed, and the file-system
  // library's error when the folder cannot be walked.
  void loadOverrides(const std::filesystem::path& dir);

  // Renders the override of `id`, else the embedded template (parsed once
  // per registry). Throws TemplateError.
  std::string render(const std::string& id, const nlohmann::json& data);
  // The same with the data given as JSON text.
  std::string renderFromJsonText(const std::string& id, const std::string& json_text);
  // Parses and renders a template text; nothing is cached.
  std::string renderString(const std::string& template_text, const std::string& json_text);

  // The ids of the embedded templates.
  std::vector<std::string> templateIds() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The digest of every embedded template (ids and texts), computed once per
// process; part of every input fingerprint.
std::string EmbeddedTemplatesHash();

}  // namespace zav::codegen

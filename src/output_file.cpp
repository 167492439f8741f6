#include "output_file.h"

#include <filesystem>
#include <memory>

#include "text_format.h"

namespace {

// Creates the output and fills it; the caller commits it.
Status fillOutput(FileSystem& fs, const std::string& path, std::string_view writeFailed,
                  const std::function<Status(ByteSink&)>& fill, std::unique_ptr<OutputFile>* file) {
  Status s = fs.createOutput(path, file);
  if (!s.ok()) return errorf("create %q failed: %v", path, s);
  // Leaving without commit() drops the temporary file.
  s = fill(**file);
  if (!s.ok()) return errorf(writeFailed, path, s);
  return Status::OK();
}

Status commitFailure(const OutputFile& file, const std::string& path, std::string_view writeFailed, const Status& s) {
  return file.renameFailed() ? errorf("create %q failed: %v", path, s) : errorf(writeFailed, path, s);
}

// Names compared as written, less what spells the same path ("./a", "a//b").
std::string sameName(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

}  // namespace

Status writeOutputFile(FileSystem& fs, const std::string& path, std::string_view writeFailed,
                       const std::function<Status(ByteSink&)>& fill) {
  std::unique_ptr<OutputFile> file;
  if (Status s = fillOutput(fs, path, writeFailed, fill, &file); !s.ok()) return s;
  if (Status s = file->commit(); !s.ok()) return commitFailure(*file, path, writeFailed, s);
  return Status::OK();
}

Status OutputClaim::claim(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                          BatchClaim batch) {
  FileSystem& fs = fs_;
  std::vector<std::pair<FileIdentity, const std::string*>> sources;
  for (const std::string& input : inputs) {
    FileIdentity id;
    if (fs.identify(input, &id)) sources.emplace_back(id, &input);
  }
  std::vector<std::pair<FileIdentity, const std::string*>> targets;
  for (const std::string& output : outputs) {
    FileIdentity id;
    if (fs.identify(output, &id)) {
      for (const auto& [source, name] : sources) {
        if (source == id) return errorf("output %q is the same file as input %q", output, *name);
      }
      for (const auto& [target, name] : targets) {
        if (target == id) return errorf("outputs %q and %q are the same file", *name, output);
      }
      targets.emplace_back(id, &output);
    }
    if (Status s = fs.checkOutputName(output); !s.ok()) return errorf("create %q failed: %v", output, s);
  }
  if (batch.book) {
    if (Status s = batch.book->check(batch.owner, outputs); !s.ok()) return s;
  }
  return fs.lockOutputs(outputs, &lock_);
}

Status checkDerivable(FileSystem& fs, const std::string& target, std::string_view what) {
  if (!fs.writtenInPlace(target)) return Status::OK();
  return errorf("no %s can be named after %q, which is not a regular file", what, target);
}

OutputSet::~OutputSet() {
  if (files_.empty()) return;
  // Last in, first out: what cannot be put back stays as it is.
  for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
    (void)(it->first->undoable() ? it->first->undo() : fs_.removeOutput(it->second));
  }
}

Status OutputSet::write(const std::string& path, std::string_view writeFailed,
                        const std::function<Status(ByteSink&)>& fill) {
  std::unique_ptr<OutputFile> file;
  if (Status s = fillOutput(fs_, path, writeFailed, fill, &file); !s.ok()) return s;
  if (Status s = file->commitUndoable(); !s.ok()) return commitFailure(*file, path, writeFailed, s);
  files_.emplace_back(std::move(file), path);
  return Status::OK();
}

void OutputSet::keep() {
  for (const auto& [file, name] : files_) file->release();
  files_.clear();
}

std::optional<ClaimBook::Key> ClaimBook::identityOf(const std::string& path) const {
  FileIdentity id;
  if (!fs_.identify(path, &id)) return std::nullopt;
  return Key{id.device, id.inode};
}

void ClaimBook::add(size_t owner, const std::string& input, const std::string& main,
                    const std::vector<std::string>& outputs) {
  File& f = files_[owner];
  f.input = input;
  f.main = main;
  f.inputId = identityOf(input);
  for (const std::string& output : outputs) {
    f.outputs.push_back(output);
    f.outputIds.push_back(identityOf(output));
  }
}

Status ClaimBook::place(size_t owner, const std::string& output, const std::optional<Key>& id) {
  const std::string name = sameName(output);
  auto input = inputNames_.find(name);
  if (input == inputNames_.end() && id) {
    auto same = inputIds_.find(*id);
    if (same != inputIds_.end()) input = inputNames_.find(sameName(files_[same->second].input));
  }
  if (input != inputNames_.end() && input->second != owner) {
    return errorf("output %q of %q is the same file as input %q", output, files_[owner].input,
                  files_[input->second].input);
  }
  auto [it, fresh] = outputNames_.emplace(name, owner);
  if (!fresh && it->second != owner) {
    return errorf("%q and %q would both be written to %q", files_[it->second].input, files_[owner].input, output);
  }
  if (id) {
    auto [same, freshId] = outputIds_.emplace(*id, owner);
    if (!freshId && same->second != owner) {
      return errorf("%q and %q would both be written to %q", files_[same->second].input, files_[owner].input, output);
    }
  }
  return Status::OK();
}

Status ClaimBook::seal() {
  std::lock_guard guard(mutex_);
  for (size_t i = 0; i < files_.size(); i++) {
    auto [it, fresh] = outputNames_.emplace(sameName(files_[i].main), i);
    if (!fresh) return errorf("%q and %q would both be written to %q", files_[it->second].input, files_[i].input,
                              files_[i].main);
    std::string().swap(files_[i].main);
  }
  for (size_t i = 0; i < files_.size(); i++) {
    inputNames_.emplace(sameName(files_[i].input), i);
    if (files_[i].inputId) inputIds_.emplace(*files_[i].inputId, i);
  }
  for (size_t i = 0; i < files_.size(); i++) {
    for (size_t k = 0; k < files_[i].outputs.size(); k++) {
      if (Status s = place(i, files_[i].outputs[k], files_[i].outputIds[k]); !s.ok()) return s;
    }
    // Only the input stays: the names live on in the maps.
    std::vector<std::string>().swap(files_[i].outputs);
    std::vector<std::optional<Key>>().swap(files_[i].outputIds);
  }
  return Status::OK();
}

Status ClaimBook::check(size_t owner, const std::vector<std::string>& outputs) {
  std::vector<std::optional<Key>> ids;
  for (const std::string& output : outputs) ids.push_back(identityOf(output));
  std::lock_guard guard(mutex_);
  for (size_t k = 0; k < outputs.size(); k++) {
    if (Status s = place(owner, outputs[k], ids[k]); !s.ok()) return s;
  }
  return Status::OK();
}

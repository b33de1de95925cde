#include "hostlib/gmsh.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace hostlib {
namespace {

constexpr int kLine = 1;      // 2-node line
constexpr int kTriangle = 2;  // 3-node triangle
constexpr int kPoint = 15;    // 1-node point

// Number of nodes of the element types a surface mesh may hold besides triangles; the others
// are refused with their type number.
int node_count(int type) {
  switch (type) {
    case kLine:
      return 2;
    case kTriangle:
      return 3;
    case 3:  // 4-node quadrangle
      return 4;
    case 4:  // 4-node tetrahedron
      return 4;
    case 5:  // 8-node hexahedron
      return 8;
    case 6:  // 6-node prism
      return 6;
    case 7:  // 5-node pyramid
      return 5;
    case 8:  // 3-node second order line
      return 3;
    case 9:  // 6-node second order triangle
      return 6;
    case 10:  // 9-node second order quadrangle
      return 9;
    case 11:  // 10-node second order tetrahedron
      return 10;
    case kPoint:
      return 1;
    case 16:  // 8-node second order quadrangle
      return 8;
    default:
      return -1;
  }
}

// Dimension of an element type, for skipping points, lines and volumes.
int dimension(int type) {
  switch (type) {
    case kPoint:
      return 0;
    case kLine:
    case 8:
      return 1;
    case kTriangle:
    case 3:
    case 9:
    case 10:
    case 16:
      return 2;
    default:
      return 3;
  }
}

struct Token {
  std::string_view text;
  long long line = 0;
};

// Whitespace-separated tokens with their line numbers; a section header or end is a token of
// its own line.
class Reader {
 public:
  Reader(std::string_view text, const std::string& file) : text_(text), file_(file) {}

  [[noreturn]] void fail(long long line, const std::string& what) const {
    throw InputError(file_ + ":" + std::to_string(line) + ": " + what);
  }

  bool at_end() {
    skip_blanks();
    return at_ >= text_.size();
  }
  long long line() {
    skip_blanks();
    return line_;
  }

  Token next(const char* what) {
    skip_blanks();
    if (at_ >= text_.size()) fail(line_, std::string("the file ends where ") + what + " belongs");
    const std::size_t start = at_;
    while (at_ < text_.size() && !blank(text_[at_])) ++at_;
    return {text_.substr(start, at_ - start), line_};
  }

  // The rest of the current line, for the quoted names of $PhysicalNames.
  std::string_view rest_of_line() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] != '\n') ++at_;
    std::string_view s = text_.substr(start, at_ - start);
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.remove_suffix(1);
    return s;
  }

  long long integer(const char* what) {
    const Token t = next(what);
    long long v = 0;
    const char* first = t.text.data();
    const char* last = first + t.text.size();
    auto [end, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || end != last) {
      fail(t.line,
           std::string("expected ") + what + " (an integer); found '" + std::string(t.text) + "'");
    }
    return v;
  }

  // An integer in [low, high], as a count or tag.
  long long bounded(const char* what, long long low, long long high) {
    const long long at = line();
    const long long v = integer(what);
    if (v < low || v > high) {
      fail(at, std::string(what) + " " + std::to_string(v) + " is outside " + std::to_string(low) +
                   ".." + std::to_string(high));
    }
    return v;
  }

  double real(const char* what) {
    const Token t = next(what);
    double v = 0;
    const char* first = t.text.data();
    const char* last = first + t.text.size();
    auto [end, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (ec != std::errc() || end != last || !std::isfinite(v)) {
      fail(t.line, std::string("expected ") + what + " (a finite number); found '" +
                       std::string(t.text) + "'");
    }
    return v;
  }

  void expect(std::string_view word) {
    const Token t = next(std::string(word).c_str());
    if (t.text != word) {
      fail(t.line, "expected '" + std::string(word) + "'; found '" + std::string(t.text) + "'");
    }
  }

  // Skips an unknown section up to and including its end marker.
  void skip_section(std::string_view name, long long start) {
    const std::string end = "$End" + std::string(name.substr(1));
    while (!at_end()) {
      if (next("").text == end) return;
    }
    fail(start, "section " + std::string(name) + " has no " + end);
  }

 private:
  static bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  void skip_blanks() {
    while (at_ < text_.size() && blank(text_[at_])) {
      if (text_[at_] == '\n') ++line_;
      ++at_;
    }
  }

  std::string_view text_;
  const std::string& file_;
  std::size_t at_ = 0;
  long long line_ = 1;
};

constexpr long long kMaxInt = std::numeric_limits<int>::max();

struct Node {
  double x[3];
  long long line;
};

struct Triangle {
  long long tag;
  long long node[3];
  long long line;
};

class GmshParser {
 public:
  GmshParser(std::string_view text, const std::string& file, const std::optional<std::string>& p)
      : in_(text, file), physical_name_(p) {}

  GmshMesh run();

 private:
  void format();
  void physical_names();
  void entities();
  void nodes41();
  void elements41();
  void nodes22();
  void elements22();
  void add_node(long long tag, long long line, const double (&x)[3]);
  // One element of `type` whose node tags come next; `physical` says whether it is selected.
  void element(long long tag, int type, long long line, bool selected);
  int wanted_physical_tag(long long line) const;

  Reader in_;
  std::optional<std::string> physical_name_;
  double version_ = 0;
  std::map<std::string, int> surface_physicals_;                        // name -> tag (dimension 2)
  std::unordered_map<long long, std::vector<long long>> surface_tags_;  // surface -> physicals
  std::unordered_map<long long, Node> nodes_;
  std::vector<long long> node_order_;
  std::vector<Triangle> triangles_;
  int skipped_ = 0;
  bool have_physical_names_ = false;
};

void GmshParser::format() {
  const long long line = in_.line();
  const Token version = in_.next("the format version");
  const long long file_type = in_.integer("the file type");
  in_.integer("the data size");
  if (file_type != 0) {
    in_.fail(line,
             "a binary Gmsh file; save the mesh as ASCII (gmsh -save_all... -bin 0, or "
             "'Save binary' unchecked)");
  }
  if (version.text == "4.1") {
    version_ = 4.1;
  } else if (version.text == "2.2") {
    version_ = 2.2;
  } else {
    in_.fail(line, "Gmsh format version " + std::string(version.text) +
                       "; bemrun reads 4.1 and 2.2 (gmsh -format msh41 or msh22)");
  }
  in_.expect("$EndMeshFormat");
}

void GmshParser::physical_names() {
  have_physical_names_ = true;
  const long long n = in_.bounded("the number of physical names", 0, kMaxInt);
  for (long long i = 0; i < n; ++i) {
    const long long dim = in_.bounded("the dimension of a physical name", 0, 3);
    const long long tag = in_.bounded("the physical tag", 1, kMaxInt);
    const long long line = in_.line();
    std::string_view name = in_.rest_of_line();
    if (name.size() < 2 || name.front() != '"' || name.back() != '"') {
      in_.fail(line, "a physical name is written in double quotes");
    }
    if (dim == 2)
      surface_physicals_[std::string(name.substr(1, name.size() - 2))] = static_cast<int>(tag);
  }
  in_.expect("$EndPhysicalNames");
}

void GmshParser::entities() {
  long long count[4];
  for (long long& c : count) c = in_.bounded("an entity count", 0, kMaxInt);
  for (int dim = 0; dim < 4; ++dim) {
    for (long long i = 0; i < count[dim]; ++i) {
      const long long tag = in_.integer("an entity tag");
      for (int k = 0; k < (dim == 0 ? 3 : 6); ++k) in_.real("an entity bound");
      const long long np = in_.bounded("the number of physical tags", 0, kMaxInt);
      std::vector<long long> physicals;
      for (long long p = 0; p < np; ++p) physicals.push_back(in_.integer("a physical tag"));
      if (dim == 2) surface_tags_[tag] = physicals;
      if (dim > 0) {
        const long long nb = in_.bounded("the number of bounding entities", 0, kMaxInt);
        for (long long b = 0; b < nb; ++b) in_.integer("a bounding entity tag");
      }
    }
  }
  in_.expect("$EndEntities");
}

void GmshParser::add_node(long long tag, long long line, const double (&x)[3]) {
  if (!nodes_.emplace(tag, Node{{x[0], x[1], x[2]}, line}).second) {
    in_.fail(line, "node tag " + std::to_string(tag) + " appears twice");
  }
  node_order_.push_back(tag);
}

void GmshParser::nodes41() {
  const long long blocks = in_.bounded("the number of node blocks", 0, kMaxInt);
  const long long total = in_.bounded("the number of nodes", 0, kMaxInt);
  in_.integer("the smallest node tag");
  in_.integer("the largest node tag");
  long long seen = 0;
  for (long long b = 0; b < blocks; ++b) {
    const long long dim = in_.bounded("the entity dimension", 0, 3);
    in_.integer("the entity tag");
    const long long parametric = in_.bounded("the parametric flag", 0, 1);
    const long long n = in_.bounded("the number of nodes in the block", 0, total - seen);
    // Grown as the tags are read: a count that the file does not back allocates nothing.
    std::vector<long long> tags;
    for (long long k = 0; k < n; ++k) tags.push_back(in_.bounded("a node tag", 1, kMaxInt));
    for (long long t : tags) {
      const long long line = in_.line();
      double x[3];
      for (double& v : x) v = in_.real("a node coordinate");
      if (parametric == 1) {
        for (long long u = 0; u < dim; ++u) in_.real("a parametric coordinate");
      }
      add_node(t, line, x);
    }
    seen += n;
  }
  if (seen != total) {
    in_.fail(in_.line(), "the node blocks hold " + std::to_string(seen) +
                             " nodes; the section "
                             "header announced " +
                             std::to_string(total));
  }
  in_.expect("$EndNodes");
}

int GmshParser::wanted_physical_tag(long long line) const {
  auto it = surface_physicals_.find(*physical_name_);
  if (it == surface_physicals_.end()) {
    std::string known;
    for (const auto& [name, tag] : surface_physicals_) known += (known.empty() ? "" : ", ") + name;
    in_.fail(line, "no physical surface named '" + *physical_name_ + "'" +
                       (known.empty() ? std::string(" (the file names none)")
                                      : "; the file names: " + known));
  }
  return it->second;
}

void GmshParser::element(long long tag, int type, long long line, bool selected) {
  const int n = node_count(type);
  if (n < 0)
    in_.fail(line,
             "element " + std::to_string(tag) + " has the unknown type " + std::to_string(type));
  if (dimension(type) == 2 && type != kTriangle) {
    in_.fail(line, "element " + std::to_string(tag) + " is of Gmsh type " + std::to_string(type) +
                       " (" + std::to_string(n) +
                       " nodes); only 3-node triangles are boundary "
                       "elements (mesh with first order triangles, no recombination)");
  }
  Triangle t{tag, {0, 0, 0}, line};
  for (int k = 0; k < n; ++k) {
    const long long v = in_.bounded("a node tag of an element", 1, kMaxInt);
    if (type == kTriangle) t.node[k] = v;
  }
  if (type == kTriangle && selected) {
    triangles_.push_back(t);
  } else {
    ++skipped_;
  }
}

void GmshParser::elements41() {
  const long long blocks = in_.bounded("the number of element blocks", 0, kMaxInt);
  const long long total = in_.bounded("the number of elements", 0, kMaxInt);
  in_.integer("the smallest element tag");
  in_.integer("the largest element tag");
  const int wanted = physical_name_ ? wanted_physical_tag(in_.line()) : 0;
  long long seen = 0;
  for (long long b = 0; b < blocks; ++b) {
    const long long dim = in_.bounded("the entity dimension", 0, 3);
    const long long entity = in_.integer("the entity tag");
    const long long type = in_.bounded("the element type", 1, 1000);
    const long long n = in_.bounded("the number of elements in the block", 0, total - seen);
    bool selected = dim == 2;
    if (selected && physical_name_) {
      const auto it = surface_tags_.find(entity);
      selected = it != surface_tags_.end() &&
                 std::find(it->second.begin(), it->second.end(), wanted) != it->second.end();
    }
    for (long long e = 0; e < n; ++e) {
      const long long line = in_.line();
      const long long tag = in_.integer("an element tag");
      element(tag, static_cast<int>(type), line, selected);
    }
    seen += n;
  }
  in_.expect("$EndElements");
}

void GmshParser::nodes22() {
  const long long n = in_.bounded("the number of nodes", 0, kMaxInt);
  for (long long i = 0; i < n; ++i) {
    const long long line = in_.line();
    const long long tag = in_.bounded("a node tag", 1, kMaxInt);
    double x[3];
    for (double& v : x) v = in_.real("a node coordinate");
    add_node(tag, line, x);
  }
  in_.expect("$EndNodes");
}

void GmshParser::elements22() {
  const long long n = in_.bounded("the number of elements", 0, kMaxInt);
  const int wanted = physical_name_ ? wanted_physical_tag(in_.line()) : 0;
  for (long long i = 0; i < n; ++i) {
    const long long line = in_.line();
    const long long tag = in_.integer("an element tag");
    const long long type = in_.bounded("the element type", 1, 1000);
    const long long ntags = in_.bounded("the number of element tags", 0, 1000);
    long long physical = 0;
    for (long long k = 0; k < ntags; ++k) {
      const long long v = in_.integer("an element tag value");
      if (k == 0) physical = v;
    }
    const bool selected = !physical_name_ || physical == wanted;
    element(tag, static_cast<int>(type), line, selected);
  }
  in_.expect("$EndElements");
}

GmshMesh GmshParser::run() {
  bool have_format = false, have_nodes = false, have_elements = false;
  while (!in_.at_end()) {
    const Token section = in_.next("a section");
    if (!section.text.starts_with("$")) {
      in_.fail(section.line,
               "expected a section such as $Nodes; found '" + std::string(section.text) + "'");
    }
    if (!have_format && section.text != "$MeshFormat") {
      in_.fail(section.line, "a Gmsh mesh starts with $MeshFormat");
    }
    if (section.text == "$MeshFormat") {
      format();
      have_format = true;
    } else if (section.text == "$PhysicalNames") {
      physical_names();
    } else if (section.text == "$Entities" && version_ == 4.1) {
      entities();
    } else if (section.text == "$Nodes") {
      version_ == 4.1 ? nodes41() : nodes22();
      have_nodes = true;
    } else if (section.text == "$Elements") {
      if (!have_nodes) in_.fail(section.line, "$Elements comes before $Nodes");
      version_ == 4.1 ? elements41() : elements22();
      have_elements = true;
    } else {
      in_.skip_section(section.text, section.line);
    }
  }
  if (!have_format) in_.fail(1, "not a Gmsh mesh: the file is empty");
  if (!have_elements) in_.fail(in_.line(), "the file has no $Elements section");
  if (triangles_.empty()) {
    in_.fail(in_.line(), physical_name_ ? "the physical surface '" + *physical_name_ +
                                              "' has no 3-node triangles"
                                        : std::string("the mesh has no 3-node triangles"));
  }

  // Points in the order of the node records, keeping only the nodes the triangles use.
  std::set<long long> used;
  for (const Triangle& t : triangles_) {
    for (long long v : t.node) {
      if (nodes_.find(v) == nodes_.end()) {
        in_.fail(t.line, "element " + std::to_string(t.tag) + " names node " + std::to_string(v) +
                             ", which has no node record");
      }
      used.insert(v);
    }
  }
  GmshMesh out;
  Mesh& mesh = out.mesh;
  std::unordered_map<long long, int> point_of;
  for (long long tag : node_order_) {
    if (used.count(tag) == 0) {
      ++out.unused_nodes;
      continue;
    }
    point_of[tag] = static_cast<int>(mesh.node_number.size()) + 1;
    mesh.node_number.push_back(static_cast<int>(tag));
    mesh.node_line.push_back(static_cast<int>(nodes_[tag].line));
  }
  const std::size_t npt = mesh.node_number.size();
  mesh.coord.resize(3 * npt);
  for (std::size_t i = 0; i < npt; ++i) {
    const Node& node = nodes_[mesh.node_number[i]];
    for (std::size_t k = 0; k < 3; ++k) mesh.coord[i + npt * k] = node.x[k];
  }
  const std::size_t nelem = triangles_.size();
  mesh.inc.resize(3 * nelem);
  mesh.element_line.resize(nelem);
  for (std::size_t e = 0; e < nelem; ++e) {
    const Triangle& t = triangles_[e];
    if (t.node[0] == t.node[1] || t.node[1] == t.node[2] || t.node[2] == t.node[0]) {
      in_.fail(t.line, "element " + std::to_string(t.tag) + " repeats a node among its corners");
    }
    for (std::size_t k = 0; k < 3; ++k) mesh.inc[e + nelem * k] = point_of[t.node[k]];
    mesh.element_line[e] = static_cast<int>(t.line);
    if (has_zero_area(mesh, static_cast<int>(e) + 1)) {
      in_.fail(t.line,
               "element " + std::to_string(t.tag) + " has zero area: its corners are collinear");
    }
  }
  out.skipped_elements = skipped_;
  for (const auto& named : surface_physicals_) out.physical_surfaces.push_back(named.first);
  return out;
}

}  // namespace

bool looks_like_gmsh(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\r' || text[at] == '\n')) ++at;
  return text.substr(at).starts_with("$MeshFormat");
}

GmshMesh parse_gmsh(std::string_view text,
                    const std::string& file_name,
                    const std::optional<std::string>& physical) {
  return GmshParser(text, file_name, physical).run();
}

GmshMesh read_gmsh_file(const std::string& path, const std::optional<std::string>& physical) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError(path + ": cannot open the mesh file: " + std::strerror(errno));
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw InputError(path + ": cannot read the mesh file");
  return parse_gmsh(content.str(), path, physical);
}

}  // namespace hostlib

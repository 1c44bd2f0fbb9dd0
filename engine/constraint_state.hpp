#pragma once
// What the triangulator keeps for its constraint input: the polygons added
// and their heights (same positions), what the last pre-pass loaded, and the
// work of the passes that close the sides the front cannot reach.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/containers.hpp"
#include "base/polygon_set.hpp"

namespace varnel::tri_detail {

struct TConstraintSegmentXY {
  TPointXY A;
  TPointXY B;
};

struct TConstraintState {
  // The polygons added, with their crossings found and inserted by the set.
  TCrossPolyPolygonM Polygons;
  std::vector<double> Heights;  // Heights[i] belongs to polygon i + 1
  int32_t PolyCount = 0;        // number given to the last polygon loaded
  TDoubleDoubleCont Crossings;  // the crossing points the last pre-pass found
  // Loaded by the last pre-pass: the segments as split, and their edges.
  std::vector<TConstraintSegmentXY> Segments;
  std::vector<int32_t> Edges;
  // Edges whose right triangle a search of their other side made; that
  // triangle has no record of its own with it as left apex.
  std::vector<int32_t> RightSides;
  // Edge -> edge count when its last extra search failed: it is searched
  // again only once the front has grown since.
  std::unordered_map<int32_t, int32_t> TriedAt;
  // The equal-height rule's candidates at another height than the edge's.
  TDoubleIntCont OtherHeight;
  // The cell heads RefineConstrainedApex has read.
  std::vector<int32_t> RefineHeads;
  // The constraint edges by grid cell, for the mesh's steps: cell n's
  // edges are CellEdges[CellFirst[n - 1] .. CellFirst[n] - 1]; empty until
  // a run asks for them (IndexConstraintCells).
  std::vector<int32_t> CellFirst;
  std::vector<int32_t> CellEdges;
  // The store holds constraint edges: the Delaunay mesh, which knows no
  // constraint, names a step's apex only where the search would take it.
  bool Run = false;
  // The crossing engine searched the loaded segments and split them where
  // they crossed: no two constraint edges cross.
  bool Noded = false;

  void ClearInput() {
    Polygons.Clear();
    std::vector<double>().swap(Heights);
  }
  void ClearLoaded() {
    Crossings.Clear();
    std::vector<TConstraintSegmentXY>().swap(Segments);
    std::vector<int32_t>().swap(Edges);
    std::vector<int32_t>().swap(RightSides);
    TriedAt.clear();
    ClearCells();
    Run = false;
    Noded = false;
  }
  void ClearCells() {
    std::vector<int32_t>().swap(CellFirst);
    std::vector<int32_t>().swap(CellEdges);
  }
};

}  // namespace varnel::tri_detail

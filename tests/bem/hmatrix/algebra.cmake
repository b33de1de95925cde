# The algebra of the hierarchical matrices (bem/hmatrix), on Kelvin's point kernel. Included
# from tests/bem so that this list stays apart from the element-entry tests' CMakeLists.
foreach(t small_dense aca cluster_tree hmatrix gmres)
  veldra_test(hmatrix_${t}_test ${CMAKE_CURRENT_LIST_DIR}/${t}_test.cpp)
  target_link_libraries(hmatrix_${t}_test PRIVATE bemhmatrix)
endforeach()

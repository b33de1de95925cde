# The algebra of the hierarchical matrices (bem/hmatrix), on Kelvin's point kernel. Included
# from tests/bem so that this list stays apart from the element-entry tests' CMakeLists.
foreach(t small_dense aca cluster_tree hmatrix gmres)
  veldra_test(hmatrix_${t}_test ${CMAKE_CURRENT_LIST_DIR}/${t}_test.cpp)
  target_link_libraries(hmatrix_${t}_test PRIVATE bemhmatrix)
endforeach()
# The algebra on the element entries of the three solutions (meshes read by the host library).
if(TARGET hostlib)
  veldra_test(hmatrix_elements_test ${CMAKE_CURRENT_LIST_DIR}/hmatrix_elements_test.cpp)
  target_link_libraries(hmatrix_elements_test PRIVATE bemhmatrix bem_test_support hostlib)
  target_compile_definitions(hmatrix_elements_test PRIVATE
    VELDRA_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
endif()

# The entries of the helpers of delete[] (newarray_delete.c); see
# newarray_entry.s.
	.text
.include "newarray_entry.inc"

	ENTRY	___destroy_new_array, _destroyNewArray, 12, 8
	ENTRY	___destroy_new_array3, _destroyNewArray3, 20, 16, 12, 8

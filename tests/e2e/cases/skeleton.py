from e2e import Case, Contains

# The framework programs exist and fail loudly until their driver is built.
CASES = [
    Case(name=f"{tool} starts", argv=[tool], status=1, stderr=Contains(tool))
    for tool in ("qzcomp", "qzlink", "qzwinrc")
]

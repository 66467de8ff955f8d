// The target that owns the precompiled Qt headers every other target reuses.

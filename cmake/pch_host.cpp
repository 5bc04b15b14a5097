// The host of one kind of precompiled headers (cmake/KaveloPch.cmake); it has no code of its own.

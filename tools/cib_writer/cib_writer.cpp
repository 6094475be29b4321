// Writer of character info (".cib") files, field by field.

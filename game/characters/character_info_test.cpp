// Tests of character infos and the ".cib" reader.

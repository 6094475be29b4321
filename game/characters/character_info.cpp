// Character infos: the ".cib" reader and the manager of loaded infos.

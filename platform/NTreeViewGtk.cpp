void InstallTreeViewMaker() {}

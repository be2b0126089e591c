// The record's own file writes its fields freely.
bool ReferenceSession::select(std::uint64_t position) {
    reference_position = position;
    session.reference_position = position;
    return true;
}
void ReferenceSession::reset() { reference_paths.clear(); }
